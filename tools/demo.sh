#!/usr/bin/env bash
# Sets up the machine, builds the program and applies the demo project
# (examples/demo.upr) to a new database of the embedded engine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target krokownik

work=$(mktemp -d /tmp/krokownik-demo.XXXXXX)
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"
set +e
build/bin/krokownik /AUTORUN /SILENT /LOG /SCRIPTNAME examples/demo.upr /DATABASENAME "$work/demo.fdb"
code=$?
set -e
echo "krokownik exit code: $code"
echo "--- run log (build/bin/krokownik.log, last lines)"
tail -n 8 build/bin/krokownik.log | iconv -f CP1250 -t UTF-8
echo "--- the database afterwards"
echo "SELECT ID, NAZWA, MIASTO FROM KLIENCI;" | isql-fb -q -ch UTF8 "$work/demo.fdb"
rm -rf "$work"
exit "$code"
