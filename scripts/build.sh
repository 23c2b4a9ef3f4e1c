#!/usr/bin/env bash
# Usage: scripts/build.sh PRESET [TARGET...]  Configures and builds build/PRESET.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++ cmake ninja-build libgtest-dev libbenchmark-dev pkg-config
preset="$1"
shift
cmake --preset "$preset" >/dev/null
cmake --build "build/$preset" "$@"
