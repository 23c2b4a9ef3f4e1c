#!/usr/bin/env bash
# Builds the libraries and the examples alone (no tests, no benchmarks) in
# build/examples and runs every program in examples/, each within a time
# limit: one process observing a card swap, the programs of the README, a
# program that loads the model with dlopen, and two processes mirroring a
# system, whose trees must be equal. Fails on a hang, a non-zero exit, when
# there is no example to run, or when the README's generic program is not the
# example's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++ cmake ninja-build
limit=60
mapfile -t programs < <(find examples -maxdepth 1 -name '*.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
if ((${#programs[@]} == 0)); then
   echo "demo: no program in examples/" >&2
   exit 1
fi
# The README shows the generic program whole: examples/readme_generic.cpp from
# its first #include on.
readme="$(awk '/^## Generic access/ { s = 1 } s && /^```cpp$/ { on = 1; next } on && /^```$/ { exit } on' README.md)"
example="$(sed -n '/^#include/,$p' examples/readme_generic.cpp)"
if [[ -z $example || $readme != "$example" ]]; then
   echo "demo: the README's generic program is not examples/readme_generic.cpp:" >&2
   diff <(echo "$readme") <(echo "$example") >&2 || true
   exit 1
fi
cmake --preset examples >/dev/null
cmake --build build/examples --target "${programs[@]}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for program in "${programs[@]}"; do
   args=()
   [[ $program == mirror_demo ]] && args=("$work/owner.txt" "$work/peer.txt")
   echo "== $program"
   status=0
   timeout --kill-after=5 "$limit" "build/examples/examples/$program" "${args[@]}" || status=$?
   if ((status == 124 || status == 137)); then
      echo "demo: $program did not finish within $limit seconds" >&2
      exit 1
   elif ((status != 0)); then
      echo "demo: $program exited with status $status" >&2
      exit 1
   fi
done
if ! diff -u "$work/owner.txt" "$work/peer.txt"; then
   echo "demo: the peer's copy differs from the owner's tree" >&2
   exit 1
fi
echo "demo: ${#programs[@]} programs ran; the peer's copy equals the owner's tree"
