#!/usr/bin/env bash
# Checks an installed copy as its users see it. Usage: scripts/consumer.sh PREFIX
#  - the headers and the export table (scripts/installed.py);
#  - a program built through CMake's find_package, which sets no standard;
#  - the same program through pkg-config, under --as-needed, and a C++23 build
#    that keeps C++23;
#  - a program that uses only the generic interface, linked through pkg-config
#    under --as-needed, and again linked to the framework alone, loading the
#    model with dlopen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++ cmake ninja-build pkg-config clang-14 python3
prefix="$(realpath "$1")"
pc="$(find "$prefix" -path '*/pkgconfig/InvModularSystem.pc' | head -1)"
if [[ -z $pc ]]; then
   echo "consumer: no InvModularSystem.pc below $prefix" >&2
   exit 1
fi
export PKG_CONFIG_PATH="$(dirname "$pc")"
libdir="$(pkg-config --variable=libdir InvModularSystem)"
if [[ ! -e $libdir/libInvModularSystem.so ]]; then
   echo "consumer: the pkg-config file names $libdir, which holds no library" >&2
   exit 1
fi
export LD_LIBRARY_PATH="$libdir"
work="build/consumer"
rm -rf "$work"
mkdir -p "$work"

python3 scripts/installed.py "$prefix"

cmake -S tests/consumer -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"

read -ra flags < <(pkg-config --cflags --libs InvModularSystem)
read -ra cflags < <(pkg-config --cflags InvModularSystem)
g++ -std=c++20 -Wl,--as-needed tests/consumer/main.cpp -o "$work/consumer-pc" "${flags[@]}"
"$work/consumer-pc"
echo '#include <Inventory/model/ModularSystem.h>
static_assert(__cplusplus > 202002L, "the pkg-config flags lowered the standard");' |
   g++ -std=c++23 -x c++ - -fsyntax-only "${flags[@]}"

g++ -std=c++20 -Wl,--as-needed tests/consumer/generic.cpp -o "$work/generic-pc" "${flags[@]}"
"$work/generic-pc"
g++ -std=c++20 -DLOAD_MODEL -Wl,--as-needed tests/consumer/generic.cpp -o "$work/generic-dlopen" \
   "${cflags[@]}" -L"$libdir" -lZef -ldl
"$work/generic-dlopen"
