#!/usr/bin/env bash
# Runs the benchmarks on the release libraries, in two ways:
#   timed         each row a ratio of medians against a floor measured in the
#                 same run, in nanoseconds per item;
#   instructions  each row run a fixed number of times under callgrind, in
#                 instructions per item: repeatable on a loaded machine.
# Usage: scripts/bench.sh [--timed | --instructions | --quick]
# Without an option both run and the last lines are one table of both,
# `row ns_ours ns_floor ratio ir_ours ir_floor ratio ir_limit ir_target`,
# followed by the memory figures; "-" stands for what a row has not (a ratio
# where no floor does like work). With --quick, every row runs once, briefly,
# in both ways: CI uses it to see that the benchmarks build, run and count.
# Whenever the rows are counted, each counted row must stay within its limit
# of instructions per item, and whenever they are timed, an empty card within
# its limit of bytes; the run fails otherwise. The times are not checked: on
# a loaded machine they do not repeat.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libbenchmark-dev valgrind
scripts/build.sh release --target inventory_bench >/dev/null
bench=build/release/bench/inventory_bench
how="${1:-}"
case "$how" in
   "" | --timed | --instructions | --quick) ;;
   *) echo "usage: scripts/bench.sh [--timed | --instructions | --quick]" >&2; exit 2 ;;
esac
# The counted rows need valgrind's client requests compiled in; the configure
# looks for them again until it finds them.
if [[ "$how" != --timed ]] && ! grep -q '^INV_CALLGRIND_INCLUDE_DIR:PATH=/' build/release/CMakeCache.txt; then
   echo "bench: build/release was configured without valgrind/callgrind.h, which the package valgrind" \
      "installs, so the benchmark cannot count instructions; scripts/bench.sh --timed runs the timed rows alone" >&2
   exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

timed() {
   if [[ "$how" == --quick ]]; then
      "$bench" --benchmark_min_time=0.01 --benchmark_repetitions=1 | tee "$work/timed"
   else
      "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true | tee "$work/timed"
   fi
}

# Each row of the counted run ends in a dump named "<row> <items> <floor calls>".
# Prints `row instructions-per-item`; fails when a row has no figure, or when a
# floor's observer was not called as often as the floor says (a compiler that
# saw through the calls would leave none).
instructions() {
   local mode=--instructions
   [[ "$how" == --quick ]] && mode=--instructions=quick
   valgrind --tool=callgrind --collect-atstart=no --dump-instr=no \
      --callgrind-out-file="$work/cg.out" "$bench" "$mode" >"$work/targets" 2>"$work/valgrind" || {
      tail -20 "$work/valgrind" >&2
      echo "the counted run failed" >&2
      return 1
   }
   local dumps=("$work"/cg.out.*)
   [[ -e "${dumps[0]}" ]] || { echo "callgrind wrote no counts" >&2; return 1; }
   awk '
      function flush() {
         if (row == "" || total == "" || items == 0) { print "unreadable dump " file > "/dev/stderr"; bad = 1; return }
         if (calls < expected) {
            printf "%s: %d calls of the floor observer, at least %d expected\n", row, calls, expected > "/dev/stderr"
            bad = 1
         }
         printf "%s %.0f\n", row, total / items
      }
      FNR == 1 { if (NR > 1) flush(); file = FILENAME; row = ""; total = ""; calls = 0; split("", names) }
      /^desc: Trigger: Client Request: / {
         split(substr($0, length("desc: Trigger: Client Request: ") + 1), f, " ")
         row = f[1]; items = f[2]; expected = f[3]
      }
      /^(summary|totals): / { total = $2 }
      /^c?fn=\(/ {
         id = $0; sub(/^c?fn=/, "", id); name = id; sub(/\).*/, ")", id); sub(/^\([0-9]+\) ?/, "", name)
         if (name != "") names[id] = name
         if ($0 ~ /^cfn=/) callee = id
      }
      /^calls=/ {
         n = $0; sub(/^calls=/, "", n); split(n, c, " ")
         if (names[callee] ~ /Counting::changed/) calls += c[1]
      }
      END { if (NR > 0) flush(); exit bad }
   ' "${dumps[@]}" >"$work/counted"
   sort "$work/counted"
}

# The counted run prints `row NAME FLOOR LIMIT TARGET` for each row of the
# table. Every row with a limit has its figure, within that limit; a table
# with no limit at all checks nothing and fails.
within_limits() {
   awk '
      FILENAME ~ /counted$/ { ir[$1] = $2 }
      FILENAME ~ /targets$/ && $1 == "row" && $4 != "-" {
         ++limits
         if (!(($2 "/ours") in ir)) { printf "no instruction count for %s\n", $2 > "/dev/stderr"; bad = 1; next }
         if (ir[$2 "/ours"] > $4 + 0) {
            printf "%s: %d instructions per item, above its limit of %d\n", $2, ir[$2 "/ours"], $4 > "/dev/stderr"
            bad = 1
         }
      }
      END {
         if (limits == 0) { print "the counted run states no limit" > "/dev/stderr"; bad = 1 }
         exit bad
      }
   ' "$work/counted" "$work/targets"
}

# `memory: empty card N bytes (limit L)`: N must stay within L.
memory_within_limit() {
   local line
   line="$(grep "^memory:" "$work/timed")" || { echo "the timed run printed no memory figures" >&2; return 1; }
   if [[ ! $line =~ empty\ card\ ([0-9]+)\ bytes\ \(limit\ ([0-9]+)\) ]]; then
      echo "the memory figures name no limit for an empty card: $line" >&2
      return 1
   fi
   if ((BASH_REMATCH[1] > BASH_REMATCH[2])); then
      echo "an empty card takes ${BASH_REMATCH[1]} bytes, above its limit of ${BASH_REMATCH[2]}" >&2
      return 1
   fi
}

case "$how" in
   --timed)
      timed
      memory_within_limit
      ;;
   --instructions)
      instructions
      grep "^row " "$work/targets"
      within_limits
      ;;
   *)
      timed >/dev/null
      instructions >/dev/null
      echo "row ns_ours ns_floor ratio ir_ours ir_floor ratio ir_limit ir_target"
      awk '
         FILENAME ~ /timed$/ && /^name ours floor ratio$/ { table = 1; next }
         FILENAME ~ /timed$/ && table && NF == 4 { ns[$1] = $2 " " $3 " " $4 }
         FILENAME ~ /counted$/ { ir[$1] = $2 }
         FILENAME ~ /targets$/ && $1 == "row" {
            order[++rows] = $2; floor[$2] = $3; limit[$2] = $4; target[$2] = $5
         }
         END {
            for (i = 1; i <= rows; ++i) {
               r = order[i]
               ours = (r "/ours" in ir) ? ir[r "/ours"] : "-"
               base = (floor[r] "/floor" in ir) ? ir[floor[r] "/floor"] : "-"
               ratio = (ours != "-" && base != "-" && base > 0) ? sprintf("%.2f", ours / base) : "-"
               printf "%s %s %s %s %s %s %s\n", r, (r in ns) ? ns[r] : "- - -", ours, base, ratio, limit[r], target[r]
            }
         }
      ' "$work/timed" "$work/counted" "$work/targets"
      grep "^memory:" "$work/timed"
      within_limits
      memory_within_limit
      ;;
esac
