#!/usr/bin/env bash
# Builds the tsan preset and runs the cross-thread tests under the thread sanitizer: counts shared
# with thread-safe pointers on, and separate trees worked on at once with them off.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh tsan --target unit_tests
log=build/tsan/threads.log
TSAN_OPTIONS="halt_on_error=1" build/tsan/tests/unit_tests --gtest_filter='ThreadSafeCounts.*:SeparateTrees.*' | tee "$log"
# A filter that matches nothing passes; that is a failure here.
if ! grep -qE '^\[  PASSED  \] [1-9][0-9]* test' "$log" || ! grep -q '^\[       OK \] SeparateTrees\.' "$log"; then
   echo "tsan: no test ran" >&2
   exit 1
fi
