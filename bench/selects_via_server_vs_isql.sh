#!/usr/bin/env bash
# A step of 10,000 SELECTs (and one of 10,000 INSERTs beside it) through a
# private server, against isql-fb on the same script through the same
# server, in one run. Prints the best of N rounds of each and the ratios:
#   bench/selects_via_server_vs_isql.sh [build-folder] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
prog="$here/$build/bin/krokownik"
tool="$here/$build/bin/krokownik-project"
[ -x "$prog" ] && [ -x "$tool" ] || { echo "build krokownik and krokownik-project first" >&2; exit 2; }
. "$here/bench/private_server.sh"

work=$(mktemp -d /tmp/krk-select-bench.XXXXXX)
trap 'stop_private_server; rm -rf "$work"' EXIT
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK" "$work/bin"
cp "$prog" "$work/bin/krokownik"
start_private_server
db="localhost/$server_port:$server_root/data/bench.fdb"
login="USER 'SYSDBA' PASSWORD '$server_password'"

echo "CREATE DATABASE '$db' $login; CREATE TABLE T (ID INTEGER, NAZWA VARCHAR(40)); COMMIT;" |
  isql-fb -q >/dev/null
make_script() { # kind
  echo "CONNECT '$db' $login;"
  for i in $(seq 1 10000); do
    if [ "$1" = select ]; then echo "SELECT COUNT(*) FROM T WHERE ID = $i;"
    else echo "INSERT INTO T VALUES ($i, 'wiersz $i');"; fi
  done
  echo "COMMIT;"
}
for kind in select insert; do
  make_script $kind > "$work/$kind.sql"
  mkdir -p "$work/$kind/steps"
  echo "krokownik-project folder 1" > "$work/$kind/format.txt"
  printf 'P1\tKrok [1.0]\n' > "$work/$kind/steps.txt"
  cp "$work/$kind.sql" "$work/$kind/steps/P1.sql"
  "$tool" import "$work/$kind" "$work/$kind.upr" >/dev/null
done

now() { date +%s.%N; }
best() { sort -g | head -n 1; }
time_of() { local t0 t1; t0=$(now); "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'; }

printf '%-8s %10s %10s %8s\n' kind isql-fb krokownik ratio
for kind in select insert; do
  isql=$(for _ in $(seq 1 "$rounds"); do time_of isql-fb -q -b -i "$work/$kind.sql"; done | best)
  krok=$(for _ in $(seq 1 "$rounds"); do
           time_of "$work/bin/krokownik" /AUTORUN /SILENT /SCRIPTNAME "$work/$kind.upr"; done | best)
  awk -v k="$kind" -v a="$isql" -v b="$krok" 'BEGIN { printf "%-8s %9.3fs %9.3fs %7.2fx\n", k, a, b, b / a }'
done
