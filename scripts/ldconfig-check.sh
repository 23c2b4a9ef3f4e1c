#!/usr/bin/env bash
# Checks the README's install under /usr/local: a program linked through
# pkg-config stops at its start until ldconfig runs, and starts after. It runs
# in a mount namespace of its own, where /usr/local is empty and the loader
# reads a cache of the namespace's own, so the machine's stay as they are;
# that needs root, and without it the check says so and fails. Where / is not
# a mount point (a chroot), the namespace's mounts cannot be made private; the
# check then runs only when the mounts that hold /usr/local and /etc are not
# shared with the machine's, and otherwise says what failed. Installs
# build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) -ne 0 ]]; then
   echo "ldconfig-check: needs root, to install into a private /usr/local" >&2
   exit 1
fi
propagation=private
if ! failure="$(unshare --mount --propagation private true 2>&1)"; then
   if mountpoint -q /; then
      echo "ldconfig-check: cannot make a mount namespace of its own for a private /usr/local: $failure" >&2
      exit 1
   fi
   # Mounts made in the namespace reach the machine's only through a shared mount.
   for dir in /usr/local /etc; do
      held="$(findmnt -no PROPAGATION --target "$dir" 2>/dev/null || true)"
      if [[ -z $held || $held == *shared* ]]; then
         echo "ldconfig-check: / is not a mount point (as in a chroot), so unshare cannot make the mounts of" \
            "a namespace private ($failure), and the mount that holds $dir is ${held:-not visible here}:" \
            "a private /usr/local would show outside too. Before entering the chroot, make its folder a" \
            "private mount of its own: mount --bind DIR DIR && mount --make-private DIR" >&2
         exit 1
      fi
   done
   propagation=unchanged
fi
scripts/deps.sh g++ cmake pkg-config
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The inner shell installs, builds and runs the program; ldconfig writes its
# cache into the work folder (-C), which then covers the loader's, and leaves
# the links in the system's folders alone (-X).
# shellcheck disable=SC2016  # the inner shell expands its own variables
unshare --mount --propagation "$propagation" bash -euo pipefail -c '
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
