#!/usr/bin/env bash
# A batch run of a one-step project holding a 20,000-statement script
# against isql-fb on the same script, embedded engine, in one run.
# Prints the best of N rounds of each and their ratios:
#   bench/batch_vs_isql.sh [build-folder] [rounds]
# The "window" row runs with the information window shown under Xvfb.
set -euo pipefail
build=${1:-build}
rounds=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
prog="$here/$build/bin/krokownik"
tool="$here/$build/bin/krokownik-project"
[ -x "$prog" ] && [ -x "$tool" ] || { echo "build krokownik and krokownik-project first" >&2; exit 2; }

work=$(mktemp -d /tmp/krk-batch-bench.XXXXXX)
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK" "$work/bin"
ln "$prog" "$work/bin/krokownik" 2>/dev/null || cp "$prog" "$work/bin/krokownik"

{
  echo "CREATE DATABASE '$work/db.fdb';"
  echo "CREATE TABLE T (ID INTEGER NOT NULL, NAZWA VARCHAR(40), KWOTA NUMERIC(15,2));"
  echo "COMMIT;"
  for i in $(seq 1 20000); do echo "INSERT INTO T VALUES ($i, 'wiersz $i', $i.25);"; done
  echo "COMMIT;"
} > "$work/script.sql"
# The project as an exported folder: one step whose script is that file
# (LF line ends stand for the project's CR LF).
mkdir -p "$work/folder/steps"
echo "krokownik-project folder 1" > "$work/folder/format.txt"
printf 'P1\tDane [1.0]\n' > "$work/folder/steps.txt"
cp "$work/script.sql" "$work/folder/steps/P1.sql"
"$tool" import "$work/folder" "$work/p.upr"

now() { date +%s.%N; }
best() { sort -g | head -n 1; }

run_isql() {
  rm -f "$work/db.fdb"
  local t0 t1; t0=$(now); isql-fb -q -i "$work/script.sql" >/dev/null; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}
run_krok() {
  rm -f "$work/db.fdb"
  local t0 t1; t0=$(now)
  env "$@" "$work/bin/krokownik" /AUTORUN /SCRIPTNAME "$work/p.upr" /DATABASENAME "$work/db.fdb" $KROK_FLAGS \
    || { echo "krokownik failed with exit code $?" >&2; exit 1; }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

xvfb_pid=0
display=""
if command -v Xvfb >/dev/null; then
  exec 5< <(Xvfb -displayfd 1 -nolisten tcp 2>/dev/null)
  xvfb_pid=$!
  read -r -t 10 num <&5 && display=":$num"
fi

isql=$(for _ in $(seq "$rounds"); do run_isql; done | best)
silent=$(for _ in $(seq "$rounds"); do KROK_FLAGS=/SILENT run_krok -u DISPLAY QT_QPA_PLATFORM=offscreen; done | best)
printf 'isql-fb -q -i            %8.3f s\n' "$isql"
printf 'krokownik /SILENT        %8.3f s   ratio %.3f\n' "$silent" "$(awk -v a="$silent" -v b="$isql" 'BEGIN { print a / b }')"
if [ -n "$display" ]; then
  window=$(for _ in $(seq "$rounds"); do KROK_FLAGS= run_krok -u QT_QPA_PLATFORM DISPLAY="$display"; done | best)
  printf 'krokownik, window shown  %8.3f s   ratio %.3f\n' "$window" "$(awk -v a="$window" -v b="$isql" 'BEGIN { print a / b }')"
fi
