#!/usr/bin/env bash
# Checks that scripts/deps.sh, run by a user who is not root and has no sudo,
# names the missing packages and the command to run, and fails. Needs root to
# become such a user; without root it says so and checks nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) -ne 0 ]] || ! command -v setpriv >/dev/null; then
   echo "deps-check: needs root and setpriv to run as another user" >&2
   exit 1
fi
bin="$(mktemp -d)"
trap 'rm -rf "$bin"' EXIT
chmod 755 "$bin"
for tool in dpkg-query grep id; do ln -s "$(command -v "$tool")" "$bin/"; done
package=inv-no-such-package
status=0
out="$(setpriv --reuid=65534 --regid=65534 --clear-groups env PATH="$bin" "$(command -v bash)" \
   scripts/deps.sh "$package" 2>&1)" || status=$?
if ((status == 0)) || ! grep -q "apt-get install -y $package" <<<"$out"; then
   echo "deps-check: without root or sudo, deps.sh should name what to run; it said:" >&2
   echo "$out" >&2
   exit 1
fi
echo "deps-check: without root or sudo, deps.sh names what to run"
