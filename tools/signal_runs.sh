#!/usr/bin/env bash
# The signal table at its full count: each cell (SIGTERM, SIGINT, SIGHUP x
# during a long statement, a fetch, CONNECTs, a blob upload, between
# statements, between steps, around a commit) runs N times, the signal a
# little later each time; 10 per cell make 210 signalled runs.
#   tools/signal_runs.sh [build-folder] [runs-per-cell]
set -euo pipefail
build=${1:-build}
runs=${2:-10}
here=$(cd "$(dirname "$0")/.." && pwd)
tests="$here/$build/tests/test_batch"
[ -x "$tests" ] || { echo "build test_batch first" >&2; exit 2; }
export FIREBIRD_LOCK="$here/$build/fblock"
mkdir -p "$FIREBIRD_LOCK"
KROKOWNIK_SIGNAL_RUNS=$runs "$tests" --gtest_filter='Table/Signals.*' | grep -E '^\[ (figures|  PASSED|  FAILED)|^\[  (PASSED|FAILED)' || true
