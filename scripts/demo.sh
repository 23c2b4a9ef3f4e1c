#!/usr/bin/env bash
# Builds and runs the examples: one process observing a card swap, then two
# processes mirroring a system. Fails if the two trees differ.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh release --target inventory_demo mirror_demo generic_tree
build/release/examples/inventory_demo
build/release/examples/generic_tree
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/release/examples/mirror_demo "$work/owner.txt" "$work/peer.txt"
if ! diff -u "$work/owner.txt" "$work/peer.txt"; then
   echo "demo: the peer's copy differs from the owner's tree" >&2
   exit 1
fi
echo "demo: the peer's copy equals the owner's tree"
