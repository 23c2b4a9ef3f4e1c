#!/usr/bin/env bash
# Runs the seeded mirroring simulation under the sanitizers.
# Usage: scripts/soak.sh [SEEDS] [FIRST]   (defaults: 1000 seeds from 1)
set -euo pipefail
cd "$(dirname "$0")/.."
seeds="${1:-1000}"
first="${2:-1}"
if ((seeds < 1)); then
   echo "soak: no seed to run" >&2
   exit 1
fi
scripts/build.sh asan --target soak >/dev/null
ASAN_OPTIONS=detect_leaks=1 build/asan/tests/soak "$first" "$seeds"
