#!/usr/bin/env bash
# Builds the libraries alone as a distribution's package does, for the prefix
# /usr (on Debian the libraries then go to lib/<multiarch>), and installs them
# below DIR instead of the root. Installed for /usr, the libraries carry no
# RUNPATH, as a distribution's do: the loader's own folders hold them.
# Usage: scripts/stage.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++ cmake ninja-build
dir="$(realpath -m "$1")"
cmake -S . -B build/usr -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
   -DINV_BUILD_TESTS=OFF -DINV_BUILD_EXAMPLES=OFF -DINV_BUILD_BENCH=OFF >/dev/null
cmake --build build/usr -j4 >/dev/null
rm -rf "$dir"
DESTDIR="$dir" cmake --install build/usr >/dev/null
echo "stage: installed below $dir/usr"
