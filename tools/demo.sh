#!/usr/bin/env bash
# Sets up the machine, builds the program, builds the demo project from its
# folder (examples/demo) and applies it to a new database of the embedded
# engine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target krokownik krokownik-project

work=$(mktemp -d /tmp/krokownik-demo.XXXXXX)
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"
build/bin/krokownik-project import examples/demo "$work/demo.upr"
set +e
build/bin/krokownik /AUTORUN /SILENT /LOG /SCRIPTNAME "$work/demo.upr" /DATABASENAME "$work/demo.fdb"
code=$?
set -e
echo "krokownik exit code: $code"
echo "--- run log (build/bin/krokownik.log, last lines)"
tail -n 8 build/bin/krokownik.log | iconv -f CP1250 -t UTF-8
echo "--- the database afterwards"
echo "SELECT ID, NAZWA, MIASTO FROM KLIENCI;" | isql-fb -q -ch UTF8 "$work/demo.fdb"
rm -rf "$work"
exit "$code"
