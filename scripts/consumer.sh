#!/usr/bin/env bash
# Builds and runs a small program against an installed copy, once through
# CMake's find_package and once through pkg-config. Usage: scripts/consumer.sh PREFIX
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$1"
work="build/consumer"
rm -rf "$work"
cmake -S tests/consumer -B "$work" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$work/consumer"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" g++ tests/consumer/main.cpp -o "$work/consumer-pc" \
   $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs InvModularSystem)
LD_LIBRARY_PATH="$prefix/lib" "$work/consumer-pc"
