#!/usr/bin/env bash
# A rehearsal (/REHEARSE) of a one-step update on a database of at least
# 200 MB, side by side with the same run alone and with a backup and restore
# by hand (gbak -b, then gbak -c), embedded engine, in one run. Prints the
# best of N rounds of each and the rehearsal's own overhead: its time less
# the run alone and less the gbak pair, against the gbak pair.
#   bench/rehearsal_vs_gbak.sh [build-folder] [rounds] [rows]
set -euo pipefail
build=${1:-build}
rounds=${2:-2}
rows=${3:-700000}
here=$(cd "$(dirname "$0")/.." && pwd)
prog="$here/$build/bin/krokownik"
tool="$here/$build/bin/krokownik-project"
[ -x "$prog" ] && [ -x "$tool" ] || { echo "build krokownik and krokownik-project first" >&2; exit 2; }
command -v gbak >/dev/null || { echo "gbak is missing (firebird3.0-utils)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/krk-rehearsal-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK" "$work/bin" "$work/logs"
ln "$prog" "$work/bin/krokownik" 2>/dev/null || cp "$prog" "$work/bin/krokownik"

# The database: rows of about 300 bytes with an index, made by the engine.
isql-fb -q >/dev/null <<SQL
CREATE DATABASE '$work/db.fdb' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1250;
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(60), OPIS VARCHAR(240), KWOTA NUMERIC(15,2));
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < $rows) DO BEGIN
    INSERT INTO T VALUES (:I, 'wiersz ' || :I, LPAD(:I, 240, 'opis '), :I * 1.25);
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
CREATE INDEX T_NAZWA ON T (NAZWA);
COMMIT;
SQL
size=$(stat -c %s "$work/db.fdb")

# gbak -g like the rehearsal: a backup that only reads the database.
# The update: a column, a few thousand rows changed, a table.
mkdir -p "$work/folder/steps"
echo "krokownik-project folder 1" > "$work/folder/format.txt"
printf 'P1\tAktualizacja [1.0]\n' > "$work/folder/steps.txt"
cat > "$work/folder/steps/P1.sql" <<SQL
CONNECT 'baza.fdb';
ALTER TABLE T ADD STAN SMALLINT DEFAULT 0;
COMMIT;
UPDATE T SET KWOTA = KWOTA + 1 WHERE ID < 5000;
CREATE TABLE HISTORIA (ID INTEGER, KIEDY TIMESTAMP);
COMMIT;
INSERT INTO HISTORIA VALUES (1, CURRENT_TIMESTAMP);
COMMIT;
SQL
"$tool" import "$work/folder" "$work/p.upr" >/dev/null

now() { date +%s.%N; }
best() { sort -g | head -n 1; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f\n", b - a }'; }
krok() {
  env -u DISPLAY QT_QPA_PLATFORM=offscreen "$work/bin/krokownik" /AUTORUN /SILENT /SCRIPTNAME "$work/p.upr" "$@" \
    || { echo "krokownik failed with exit code $?" >&2; exit 1; }
}

# The run alone goes to a plain copy of the database (made outside the time).
run_alone() {
  cp "$work/db.fdb" "$work/run.fdb"
  local t0; t0=$(now); krok /DATABASENAME "$work/run.fdb"; since "$t0"
  rm -f "$work/run.fdb"
}
by_hand() {
  local t0; t0=$(now)
  gbak -b -g "$work/db.fdb" "$work/hand.fbk"
  gbak -c "$work/hand.fbk" "$work/hand.fdb"
  since "$t0"
  rm -f "$work/hand.fbk" "$work/hand.fdb"
}
rehearsal() {
  local t0; t0=$(now); krok /REHEARSE /DATABASENAME "$work/db.fdb"; since "$t0"
}

alone=() hand=() rehearsed=()
for _ in $(seq "$rounds"); do
  alone+=("$(run_alone)")
  hand+=("$(by_hand)")
  rehearsed+=("$(rehearsal)")
done
a=$(printf '%s\n' "${alone[@]}" | best)
h=$(printf '%s\n' "${hand[@]}" | best)
r=$(printf '%s\n' "${rehearsed[@]}" | best)
printf 'database                     %8.1f MB, %d rows\n' "$(awk -v s="$size" 'BEGIN { print s / 1048576 }')" "$rows"
printf 'run alone                    %8.3f s\n' "$a"
printf 'gbak -b + gbak -c by hand    %8.3f s\n' "$h"
printf 'rehearsal (/REHEARSE)        %8.3f s   ratio to run + gbak %.3f\n' "$r" \
  "$(awk -v r="$r" -v a="$a" -v h="$h" 'BEGIN { print r / (a + h) }')"
grep -a "kopia zapasowa" "$work/bin/krokownik.log" | sed 's/^.*, kopia/  rehearsal log: kopia/' | tail -n "$rounds"
printf 'overhead beyond backup and restore: %.1f %% of the gbak pair\n' \
  "$(awk -v r="$r" -v a="$a" -v h="$h" 'BEGIN { print (r - a - h) / h * 100 }')"
