#!/usr/bin/env bash
# Checks an installed copy as its users see it. Usage: scripts/consumer.sh PREFIX
#  - the headers and the export table (scripts/installed.py);
#  - the pkg-config file: plain paths where it names the prefix (a copy staged
#    below a DESTDIR is read through pkg-config's sysroot; a PREFIX named usr is
#    a staged /usr, whose file names /usr and whose flags leave the system
#    folders out), or a prefix found from its own folder, which still holds
#    when the tree is moved;
#  - a program built through CMake's find_package, which sets no standard, and
#    a program of the generic interface alone under --as-needed, linked to
#    InvModularSystem::Generic alone, to it and the model target, to it and a
#    static library that links the model target, through a static library
#    that links it (alone and after the model target), and through
#    pkg_check_modules' imported target; each
#    records all three libraries and runs from its build tree as it is;
#  - the same programs through pkg-config, under --as-needed, found at run time
#    through an rpath or LD_LIBRARY_PATH, and a C++23 build that keeps C++23;
#  - the CMake programs again from a project written for CMake 3.16, whose
#    older policies pass a static library's link libraries on but not its link
#    options;
#  - the generic program linked through pkg-config given a relative folder
#    and a relative path to its file;
#  - the generic program linked to the framework alone, loading the model with
#    dlopen, through LD_LIBRARY_PATH and, from a moved copy of the tree,
#    through the program's rpath and the libraries' own RUNPATH, which a copy
#    staged for /usr has none of; and a copy of the README's generic program
#    taken out of the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++ cmake ninja-build pkg-config clang-14 python3
prefix="$(realpath "$1")"
pc="$(find "$prefix" -path '*/pkgconfig/InvModularSystem.pc' | head -1)"
if [[ -z $pc ]]; then
   echo "consumer: no InvModularSystem.pc below $prefix" >&2
   exit 1
fi
PKG_CONFIG_PATH="$(dirname "$pc")"
export PKG_CONFIG_PATH
work="build/consumer"
rm -rf "$work"
mkdir -p "$work"

named="$(pkg-config --variable=prefix InvModularSystem)"
if [[ $prefix == */usr && $named != /usr ]]; then
   echo "consumer: $prefix is a copy of /usr, but its pkg-config file names the prefix $named" >&2
   exit 1
elif [[ $named == *..* ]]; then
   # The file climbs from its folder: a moved copy of the tree finds itself.
   moved="$(realpath -m "$work/moved")"
   cp -a "$prefix" "$moved"
   moved_pc="$moved/${pc#"$prefix"/}"
   for var in includedir libdir; do
      got="$(PKG_CONFIG_PATH="$(dirname "$moved_pc")" pkg-config --variable="$var" InvModularSystem)"
      if [[ $(realpath -m "$got") != "$moved"/* ]]; then
         echo "consumer: in a moved copy of the tree, the pkg-config file's $var is $got" >&2
         exit 1
      fi
   done
else
   flags="$(pkg-config --cflags --libs InvModularSystem)"
   if [[ $flags == */../* || ($named == /usr && $flags == *-[IL]*) ]]; then
      echo "consumer: the flags under $named should name plain paths and no system folder; they are: $flags" >&2
      exit 1
   fi
   if [[ $named != "$prefix" ]]; then
      if [[ $prefix != *"$named" ]]; then
         echo "consumer: the pkg-config file names the prefix $named, which does not hold $prefix" >&2
         exit 1
      fi
      # A staged copy: pkg-config reads it below its sysroot.
      export PKG_CONFIG_SYSROOT_DIR="${prefix%"$named"}" PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 \
         PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
   fi
fi
libdir="$(pkg-config --variable=libdir InvModularSystem)"
if [[ ! -e $libdir/libInvModularSystem.so ]]; then
   echo "consumer: the pkg-config file names $libdir, which holds no library" >&2
   exit 1
fi

python3 scripts/installed.py "$prefix"

# A program that links the generic way records all three libraries, so that
# the model's types load and an rpath the program records finds every one.
needs_all() {
   local needed
   needed="$(readelf -d "$1" | grep NEEDED)"
   for lib in libInvModularSystem.so.1 libInvSiblings.so.1 libZef.so.1; do
      if [[ $needed != *"[$lib]"* ]]; then
         echo "consumer: $1 was linked without $lib; it needs:" >&2
         echo "$needed" >&2
         exit 1
      fi
   done
}

# A build that names a folder holding no copy stops, rather than take the one
# it finds elsewhere.
mkdir -p "$work/empty"
if cmake -S tests/consumer -B "$work/wrong" -G Ninja -DInvModularSystem_ROOT="$work/empty" \
   -DCMAKE_PREFIX_PATH="$prefix" >"$work/wrong.log" 2>&1 ||
   ! grep -q "InvModularSystem_ROOT names .*, which holds no" "$work/wrong.log"; then
   echo "consumer: with InvModularSystem_ROOT naming an empty folder, CMake's configure said:" >&2
   cat "$work/wrong.log" >&2
   exit 1
fi
# The consumer project as it stands, and as a project written for CMake 3.16,
# whose older policies pass a static library's link libraries on to the
# program but not its link options.
for minimum in 3.24 3.16; do
   build="$work/cmake-$minimum"
   cmake -S tests/consumer -B "$build" -G Ninja -DInvModularSystem_ROOT="$prefix" \
      -DCONSUMER_CMAKE_MINIMUM="$minimum" >/dev/null
   cmake --build "$build" >/dev/null
   "$build/consumer"
   mapfile -t programs <"$build/generic_programs.txt"
   if [[ ${#programs[@]} -eq 0 ]]; then
      echo "consumer: the consumer project lists no generic program" >&2
      exit 1
   fi
   for program in "${programs[@]}"; do
      needs_all "$build/$program"
      "$build/$program" >/dev/null || {
         echo "consumer: $program, built by a project for CMake $minimum, failed" >&2
         exit 1
      }
   done
done

read -ra flags < <(pkg-config --cflags --libs InvModularSystem)
read -ra cflags < <(pkg-config --cflags InvModularSystem)
g++ -std=c++20 -Wl,--as-needed tests/consumer/main.cpp -o "$work/consumer-pc" "${flags[@]}" -Wl,-rpath,"$libdir"
"$work/consumer-pc"
echo '#include <Inventory/model/ModularSystem.h>
static_assert(__cplusplus > 202002L, "the pkg-config flags lowered the standard");' |
   g++ -std=c++23 -x c++ - -fsyntax-only "${cflags[@]}"

g++ -std=c++20 -Wl,--as-needed tests/consumer/generic.cpp -o "$work/generic-pc" "${flags[@]}"
needs_all "$work/generic-pc"
LD_LIBRARY_PATH="$libdir" "$work/generic-pc"
# pkg-config given a relative folder, or a relative path to its file: the
# flags name relative paths, the object's too, and the program links.
relative_pc="$(realpath --relative-to=. "$pc")"
for how in folder file; do
   if [[ $how == folder ]]; then
      relative="$(PKG_CONFIG_PATH="$(dirname "$relative_pc")" pkg-config --cflags --libs InvModularSystem)"
   else
      relative="$(pkg-config --cflags --libs "$relative_pc")"
   fi
   read -ra relflags <<<"$relative"
   g++ -std=c++20 -Wl,--as-needed tests/consumer/generic.cpp -o "$work/generic-relative-$how" "${relflags[@]}" ||
      {
         echo "consumer: with pkg-config given a relative $how, the flags $relative do not link" >&2
         exit 1
      }
   needs_all "$work/generic-relative-$how"
   LD_LIBRARY_PATH="$libdir" "$work/generic-relative-$how" >/dev/null
done

g++ -std=c++20 -DLOAD_MODEL -Wl,--as-needed tests/consumer/generic.cpp -o "$work/generic-dlopen" \
   "${cflags[@]}" -L"$libdir" -lZef -ldl
LD_LIBRARY_PATH="$libdir" "$work/generic-dlopen"

# The model library loaded with dlopen by a program whose rpath names the
# folder: the loader finds the model there, and the model finds the two
# libraries it needs beside it through its own RUNPATH ($ORIGIN), as the
# program's rpath serves only what the program itself needs. A copy of the tree
# moved elsewhere still loads, and all three libraries come from that copy.
# Under /usr the libraries carry no RUNPATH: the loader's own folders hold them.
libs=(libZef.so.1 libInvSiblings.so.1 libInvModularSystem.so.1)
if [[ $named == /usr ]]; then
   for lib in "${libs[@]}"; do
      if readelf -d "$libdir/$lib" | grep -qE '\((RUNPATH|RPATH)\)'; then
         echo "consumer: $lib, installed for /usr, carries a search path:" >&2
         readelf -d "$libdir/$lib" | grep -E '\((RUNPATH|RPATH)\)' >&2
         exit 1
      fi
   done
else
   moved="$(realpath -m "$work/moved")"
   [[ -d $moved ]] || cp -a "$prefix" "$moved"
   moved_lib="$moved/$(realpath --relative-to="$prefix" "$libdir")"
   g++ -std=c++20 -DLOAD_MODEL tests/consumer/generic.cpp -o "$work/generic-moved" "${cflags[@]}" \
      -L"$moved_lib" -lZef -ldl -Wl,-rpath,"$moved_lib"
   env -u LD_LIBRARY_PATH LD_DEBUG=files "$work/generic-moved" >"$work/generic-moved.out" \
      2>"$work/generic-moved.log" || {
      cat "$work/generic-moved.out" >&2
      grep -v "^ *[0-9]*:" "$work/generic-moved.log" >&2
      echo "consumer: a program that loads the model with dlopen from a moved copy of the tree failed" >&2
      exit 1
   }
   for lib in "${libs[@]}"; do
      loaded="$(grep -oE "calling init: .*/$lib\$" "$work/generic-moved.log" | sed 's/^calling init: //')"
      if [[ $loaded != "$moved_lib/$lib" ]]; then
         echo "consumer: loading the model from $moved_lib, the program took $lib from: ${loaded:-nowhere}" >&2
         exit 1
      fi
   done
fi

# As the README builds against a copy elsewhere: pkg-config reads the file it
# is given, or fails, and takes no other copy.
cp examples/readme_generic.cpp "$work/"
read -ra fileflags < <(pkg-config --cflags --libs "$pc")
g++ -std=c++20 -Wl,--as-needed "$work/readme_generic.cpp" -o "$work/readme_generic" "${fileflags[@]}" \
   -Wl,-rpath,"$libdir"
"$work/readme_generic" >"$work/readme_generic.out"
grep -q "^cards: 1$" "$work/readme_generic.out" || {
   echo "consumer: the README's generic program printed:" >&2
   cat "$work/readme_generic.out" >&2
   exit 1
}
echo "consumer: $prefix ok"
