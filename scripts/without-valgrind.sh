#!/usr/bin/env bash
# Usage: scripts/without-valgrind.sh COMMAND...
# Runs COMMAND as on a machine where valgrind is not installed: its headers
# cannot be found, in a mount namespace of COMMAND's own, so nothing changes
# for other processes. Hiding them needs root and unshare; without either,
# it says so and runs COMMAND as it is. Exits with COMMAND's status.
set -euo pipefail
headers=/usr/include/valgrind
if [[ ! -e $headers ]]; then
   exec "$@"
fi
if [[ $(id -u) -ne 0 ]] || ! unshare --mount true 2>/dev/null; then
   echo "without-valgrind: hiding $headers needs root and a mount namespace (unshare --mount);" \
      "running with valgrind's headers in place" >&2
   exec "$@"
fi
empty="$(mktemp -d)"
trap 'rmdir "$empty"' EXIT
# The namespace's mounts are private, so the empty folder covers the headers
# for COMMAND alone.
# shellcheck disable=SC2016  # the inner shell expands its own arguments
unshare --mount --propagation private bash -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' _ \
   "$empty" "$headers" "$@"
