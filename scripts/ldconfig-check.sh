#!/usr/bin/env bash
# Checks the README's install under /usr/local: a program linked through
# pkg-config stops at its start until ldconfig runs, and starts after. It runs
# in a mount namespace of its own, where /usr/local is empty and the loader
# reads a cache of the namespace's own, so the machine's stay as they are;
# that needs root, and without it the check says so and fails. Installs
# build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) -ne 0 ]] || ! unshare --mount true 2>/dev/null; then
   echo "ldconfig-check: needs root and a mount namespace (unshare --mount) to install into a private /usr/local" >&2
   exit 1
fi
scripts/deps.sh g++ cmake pkg-config
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The inner shell installs, builds and runs the program; ldconfig writes its
# cache into the work folder (-C), which then covers the loader's, and leaves
# the links in the system's folders alone (-X).
# shellcheck disable=SC2016  # the inner shell expands its own variables
unshare --mount --propagation private bash -euo pipefail -c '
   work="$1"
   mount -t tmpfs tmpfs /usr/local
   cmake --install build/release >/dev/null
   read -ra flags < <(pkg-config --cflags --libs InvModularSystem)
   g++ -std=c++20 tests/consumer/main.cpp -o "$work/app" "${flags[@]}"
   if "$work/app" >"$work/before" 2>&1; then
      echo "ldconfig-check: the program started before ldconfig ran; the check shows nothing" >&2
      exit 1
   fi
   grep -q "libInvModularSystem.so.1: cannot open shared object file" "$work/before" || {
      echo "ldconfig-check: before ldconfig, the program said:" >&2
      cat "$work/before" >&2
      exit 1
   }
   ldconfig -X -C "$work/ld.so.cache"
   mount --bind "$work/ld.so.cache" /etc/ld.so.cache
   "$work/app"
' _ "$work"
echo "ldconfig-check: installed under /usr/local, the program starts once ldconfig has run"
