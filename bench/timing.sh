# SPDX-License-Identifier: GPL-3.0-or-later
# Timing helpers the benchmark scripts share; sourced, not run.

now_ns() { date +%s%N; }

# Milliseconds (three decimals) the command takes; its output is dropped.
time_ms() {
  local start end
  start=$(now_ns)
  "$@" >/dev/null
  end=$(now_ns)
  awk -v d=$((end - start)) 'BEGIN { printf "%.3f", d / 1e6 }'
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
