#!/usr/bin/env bash
# Builds the libraries and runs every test. Usage: scripts/test.sh [PRESET] (default release)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)" --no-tests=error
