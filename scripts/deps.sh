#!/usr/bin/env bash
# Installs the Debian packages the project needs when they are missing: as
# root directly, otherwise through sudo. Without either it names the packages
# and the command to run, and fails.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in "$@"; do
   have "$pkg" || need+=("$pkg")
done
((${#need[@]})) || exit 0
sudo=()
if [[ $(id -u) -ne 0 ]]; then
   if ! command -v sudo >/dev/null 2>&1; then
      echo "missing packages: ${need[*]}" >&2
      echo "as root, run: apt-get update && apt-get install -y ${need[*]}" >&2
      exit 1
   fi
   sudo=(sudo)
fi
echo "installing: ${need[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${need[@]}" >/dev/null
