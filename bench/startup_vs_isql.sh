#!/usr/bin/env bash
# Start-up cost: a batch run of a one-statement step against isql-fb on the
# same statement, embedded engine, side by side in one run. The /SILENT rows
# run with DISPLAY naming a live Xvfb, which a run that shows no window
# leaves alone; the last row shows the information window on it.
#   bench/startup_vs_isql.sh [build-folder] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-10}
here=$(cd "$(dirname "$0")/.." && pwd)
prog="$here/$build/bin/krokownik"
tool="$here/$build/bin/krokownik-project"
[ -x "$prog" ] && [ -x "$tool" ] || { echo "build krokownik and krokownik-project first" >&2; exit 2; }

work=$(mktemp -d /tmp/krk-startup-bench.XXXXXX)
xvfb_pid=0
trap '[ "$xvfb_pid" = 0 ] || kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK" "$work/bin"
ln "$prog" "$work/bin/krokownik" 2>/dev/null || cp "$prog" "$work/bin/krokownik"

echo "CREATE DATABASE '$work/db.fdb'; CREATE TABLE T (ID INTEGER); COMMIT;" > "$work/create.sql"
isql-fb -q -i "$work/create.sql" >/dev/null
printf "CONNECT '%s';\nINSERT INTO T VALUES (1);\nCOMMIT;\n" "$work/db.fdb" > "$work/step.sql"
mkdir -p "$work/folder/steps"
echo "krokownik-project folder 1" > "$work/folder/format.txt"
printf 'P1\tDane [1.0]\n' > "$work/folder/steps.txt"
cp "$work/step.sql" "$work/folder/steps/P1.sql"
"$tool" import "$work/folder" "$work/p.upr"

now() { date +%s.%N; }
best() { sort -g | head -n 1; }
took() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", b - a }'; }

run_isql() {
  local t0; t0=$(now); isql-fb -q -i "$work/step.sql" >/dev/null; took "$t0" "$(now)"
}
run_krok() {
  local t0; t0=$(now)
  env "$@" "$work/bin/krokownik" /AUTORUN /SCRIPTNAME "$work/p.upr" $KROK_FLAGS \
    || { echo "krokownik failed with exit code $?" >&2; exit 1; }
  took "$t0" "$(now)"
}

display=""
if command -v Xvfb >/dev/null; then
  exec 5< <(Xvfb -displayfd 1 -nolisten tcp 2>/dev/null)
  xvfb_pid=$!
  read -r -t 10 num <&5 && display=":$num"
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
isql=$(for _ in $(seq "$rounds"); do run_isql; done | best)
nodisplay=$(for _ in $(seq "$rounds"); do KROK_FLAGS=/SILENT run_krok -u DISPLAY -u QT_QPA_PLATFORM; done | best)
printf 'isql-fb -q -i (one statement)        %8.3f s\n' "$isql"
printf 'krokownik /SILENT, no DISPLAY         %8.3f s   ratio %s\n' "$nodisplay" "$(ratio "$nodisplay" "$isql")"
if [ -n "$display" ]; then
  silent=$(for _ in $(seq "$rounds"); do KROK_FLAGS=/SILENT run_krok -u QT_QPA_PLATFORM DISPLAY="$display"; done | best)
  window=$(for _ in $(seq "$rounds"); do KROK_FLAGS= run_krok -u QT_QPA_PLATFORM DISPLAY="$display"; done | best)
  printf 'krokownik /SILENT, DISPLAY set        %8.3f s   ratio %s\n' "$silent" "$(ratio "$silent" "$isql")"
  printf 'krokownik, window shown               %8.3f s   ratio %s\n' "$window" "$(ratio "$window" "$isql")"
fi
