#!/usr/bin/env bash
# Builds the tsan preset and runs the cross-thread count tests under the thread sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh tsan --target unit_tests
TSAN_OPTIONS="halt_on_error=1" build/tsan/tests/unit_tests --gtest_filter='ThreadSafeCounts.*'
