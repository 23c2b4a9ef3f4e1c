#!/usr/bin/env bash
# Usage: scripts/build.sh PRESET [--fresh] [BUILD-OPTION...]  Configures and builds build/PRESET.
# --fresh configures from an empty cache, as a first configure does, and keeps
# what was built; the other options go to cmake --build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++ cmake ninja-build libgtest-dev libbenchmark-dev pkg-config
preset="$1"
shift
configure=()
if [[ "${1:-}" == --fresh ]]; then
   configure=(--fresh)
   shift
fi
cmake --preset "$preset" "${configure[@]}" >/dev/null
cmake --build "build/$preset" "$@"
