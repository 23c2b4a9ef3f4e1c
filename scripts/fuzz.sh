#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS [JOBS]]  (default 60 seconds, 1 process per target)
# Builds the fuzz targets with clang, libFuzzer and the address and undefined
# behaviour sanitizers in build/fuzz, writes a seed corpus recorded from real
# streams, and runs each target for SECONDS. Exits non-zero on a finding (a
# crash, a sanitizer report, a hang, memory out of proportion to the input);
# the inputs that found something are in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${2:-1}"
scripts/deps.sh clang-14 libclang-rt-14-dev cmake ninja-build libgtest-dev

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
   -DCMAKE_CXX_COMPILER=clang++-14 -DINV_BUILD_FUZZ=ON \
   -DINV_BUILD_TESTS=OFF -DINV_BUILD_EXAMPLES=OFF -DINV_BUILD_BENCH=OFF \
   -DCMAKE_CXX_FLAGS="-O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
   >/dev/null
cmake --build "$build" --target fuzz_session fuzz_text

# Reports stop the process at once; the session target checks leftover memory
# itself (see fuzz/fuzz_session.cpp), so the leak checker is off for it.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
limits=(-rss_limit_mb=2048 -malloc_limit_mb=64 -timeout=10 -print_final_stats=1)
((jobs > 1)) && limits+=(-fork="$jobs")
declare -A options=(
   [fuzz_session]="-max_len=131072 -detect_leaks=0"
   [fuzz_text]="-max_len=256 -detect_leaks=1"
)
rm -rf "$build/findings"
mkdir -p "$build/findings"
for target in fuzz_session fuzz_text; do
   corpus="$build/corpus/$target"
   mkdir -p "$corpus"
   INV_FUZZ_SEEDS="$corpus" ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/$target"
done
for target in fuzz_session fuzz_text; do
   leaks=1
   [[ $target == fuzz_session ]] && leaks=0
   # shellcheck disable=SC2086
   ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=0" "$build/fuzz/$target" "${limits[@]}" ${options[$target]} \
      -max_total_time="$seconds" -artifact_prefix="$build/findings/$target-" "$build/corpus/$target" \
      >"$build/$target.log" 2>&1 &
done
failed=0
wait -n || failed=1
wait -n || failed=1

echo
printf '%-14s %12s %8s %9s\n' target executions seconds findings
for target in fuzz_session fuzz_text; do
   log="$build/$target.log"
   runs=$(grep -oE '^#[0-9]+|stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1 || true)
   took=$(grep -oE 'Done [0-9]+ runs in [0-9]+ second|time: [0-9]+s' "$log" | grep -oE '[0-9]+ ?s' | grep -oE '[0-9]+' | tail -1 || true)
   found=$(find "$build/findings" -name "$target-*" | wc -l)
   printf '%-14s %12s %8s %9s\n' "$target" "${runs:-?}" "${took:-$seconds}" "$found"
   if ((${runs:-0} == 0)); then
      failed=1
      echo "fuzz: $target ran no input" >&2
   fi
   ((found == 0)) || { failed=1; grep -m1 -E 'ERROR|SUMMARY|finding|abort|left' "$log" || true; }
done
exit "$failed"
