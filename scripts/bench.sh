#!/usr/bin/env bash
# Runs the benchmarks on the release libraries, in two ways:
#   timed         each row a ratio of medians against a floor measured in the
#                 same run, in nanoseconds per item;
#   instructions  each row run a fixed number of times under callgrind, in
#                 instructions per item: repeatable on a loaded machine.
# Usage: scripts/bench.sh [--timed | --instructions | --quick]
# Without an option both run and the last lines are one table of both,
# `row ns_ours ns_floor ratio ir_ours ir_floor ratio ir_target`, followed by
# the memory figures. With --quick, every row runs once, briefly, in both ways:
# CI uses it to see that the benchmarks build, run and count.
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

case "$how" in
   --timed) timed ;;
   --instructions)
      instructions
      grep "^row " "$work/targets"
      ;;
   *)
      timed >/dev/null
      instructions >/dev/null
      echo "row ns_ours ns_floor ratio ir_ours ir_floor ratio ir_target"
      # The counted run prints `row NAME FLOOR TARGET` for each row of the table.
      awk '
         FILENAME ~ /timed$/ && /^name ours floor ratio$/ { table = 1; next }
         FILENAME ~ /timed$/ && table && NF == 4 { ns[$1] = $2 " " $3 " " $4 }
         FILENAME ~ /counted$/ { ir[$1] = $2 }
         FILENAME ~ /targets$/ && $1 == "row" { order[++rows] = $2; floor[$2] = $3; target[$2] = $4 }
         END {
            for (i = 1; i <= rows; ++i) {
               r = order[i]
               ours = (r "/ours" in ir) ? ir[r "/ours"] : "-"
               base = (floor[r] "/floor" in ir) ? ir[floor[r] "/floor"] : "-"
               ratio = (ours != "-" && base != "-" && base > 0) ? sprintf("%.2f", ours / base) : "-"
               printf "%s %s %s %s %s %s\n", r, (r in ns) ? ns[r] : "- - -", ours, base, ratio, target[r]
            }
         }
      ' "$work/timed" "$work/counted" "$work/targets"
      grep "^memory:" "$work/timed"
      if [[ "$how" == --quick ]]; then
         # every row that is counted has its figure
         for row in notify1 notify8 notify8_card lookup lookup_str lookup_text reflect_get reflect_set \
            mirror_update mirror_sync mirror_sync_scale; do
            grep -q "^$row/ours [0-9]" "$work/counted" || { echo "no instruction count for $row" >&2; exit 1; }
         done
      fi
      ;;
esac
