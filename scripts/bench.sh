#!/usr/bin/env bash
# Runs the benchmarks on the release libraries. Each row is a ratio of medians
# against a floor measured in the same run; the last lines are `name ours floor
# ratio`, times in nanoseconds. With --quick, every row runs once, briefly: CI
# uses it to see that the benchmarks build and run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libbenchmark-dev
scripts/build.sh release --target inventory_bench >/dev/null
if [[ "${1:-}" == "--quick" ]]; then
   exec build/release/bench/inventory_bench --benchmark_min_time=0.01 --benchmark_repetitions=1
fi
exec build/release/bench/inventory_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
