#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test.
#   bash tools/test.sh            normal build in build/
#   SANITIZE=1 bash tools/test.sh AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

if [ "${SANITIZE:-0}" = 1 ]; then
  dir=build-asan
  extra=(-DKROKOWNIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build
  # /usr: the build also gives the Debian packages.
  extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKROKOWNIK_BENCH=ON -DCMAKE_INSTALL_PREFIX=/usr)
fi

cmake -S . -B "$dir" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
export FIREBIRD_LOCK="$PWD/$dir/fblock"
mkdir -p "$FIREBIRD_LOCK"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600

if [ "$dir" = build ]; then
  rm -f "$dir"/krokownik*.deb
  (cd "$dir" && cpack -G DEB >/dev/null)
  for deb in "$dir"/krokownik*.deb; do
    echo "--- $deb"
    dpkg-deb -c "$deb"
  done
  lintian --fail-on error "$dir"/krokownik*.deb
fi
