#!/usr/bin/env bash
# Runs the seeded mirroring simulation under the sanitizers.
# Usage: scripts/soak.sh [SEEDS] [FIRST] [MOST_FAILURES]   (defaults: 1000 seeds
# from 1, stopping after 5 failed seeds)
set -euo pipefail
cd "$(dirname "$0")/.."
seeds="${1:-1000}"
first="${2:-1}"
most="${3:-5}"
if ((seeds < 1)); then
   echo "soak: no seed to run" >&2
   exit 1
fi
if ((most < 1)); then
   echo "soak: MOST_FAILURES must allow at least one failure, or no seed runs" >&2
   exit 1
fi
scripts/build.sh asan --target soak >/dev/null
ASAN_OPTIONS=detect_leaks=1 build/asan/tests/soak "$first" "$seeds" "$most"
