#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The headless command's figures, measured in one run and printed as ratios:
#   one conversion against the program's own start-up (`skinbridge --help`);
#   a batch of 8 x nproc themes with --jobs nproc: its speed-up over
#     --jobs 1, against the speed-up N copies of a CPU-only task reach now;
#   the peak resident memory of converting 200 themes with --jobs 15;
#   beside the start-up, the start-ups of programs that do nothing but link
#   Qt Gui, or only the C++ library, and the batch ratio after each.
# Usage: bench/batch.sh [BUILD_DIR] [RUNS]   (defaults: build, 15)
set -euo pipefail

build=${1:-build}
runs=${2:-15}
program=$build/bin/skinbridge
sample=$build/bin/sample.mbm
[ -x "$program" ] || { echo "no $program: build the skinbridge target first" >&2; exit 1; }
[ -f "$sample" ] || { echo "no $sample: build the sample_theme target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian's time package)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
cores=$(nproc)

. "$(dirname "$0")/timing.sh"

echo "machine: $cores cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# One conversion and the start-up, interleaved so both see the same machine.
convert_times=() help_times=()
for _ in $(seq "$runs"); do
  rm -rf "$work/one"
  help_times+=("$(time_ms "$program" --help)")
  convert_times+=("$(time_ms "$program" convert "$sample" --out "$work/one" --quiet)")
done
one=$(printf '%s\n' "${convert_times[@]}" | median)
startup=$(printf '%s\n' "${help_times[@]}" | median)

# The floors under that start-up (bench/startup_floor.cpp): a program that
# does nothing but link Qt Gui, and one with the C++ library alone.
floor_qt="" floor_plain=""
if [ -x "$build/tools/startup_floor_qtgui" ] && [ -x "$build/tools/startup_floor_plain" ]; then
  qt_times=() plain_times=()
  for _ in $(seq "$runs"); do
    qt_times+=("$(time_ms "$build/tools/startup_floor_qtgui")")
    plain_times+=("$(time_ms "$build/tools/startup_floor_plain")")
  done
  floor_qt=$(printf '%s\n' "${qt_times[@]}" | median)
  floor_plain=$(printf '%s\n' "${plain_times[@]}" | median)
fi
awk -v o="$one" -v s="$startup" 'BEGIN {
  printf "one conversion %.2f ms, start-up %.2f ms: %.2f x start-up (target <= 1.5)\n", o, s, o / s }'

# A batch of 8 x nproc themes.
count=$((8 * cores))
make_themes "$count"

# The same count of a CPU-only task (hashing 8 MB), one at a time and nproc at a time.
head -c 8388608 /dev/zero > "$work/zeros"
cpu_ms() {
  local parallel=$1 start end
  start=$(now_ns)
  for _ in $(seq "$parallel"); do
    ( for _ in $(seq $((count / parallel))); do sha256sum "$work/zeros" >/dev/null; done ) &
  done
  wait
  end=$(now_ns)
  awk -v d=$((end - start)) 'BEGIN { printf "%.3f", d / 1e6 }'
}
single=$(batch_ms 1)
many=$(batch_ms "$cores")
cpu_single=$(cpu_ms 1)
cpu_many=$(cpu_ms "$cores")
awk -v n="$cores" -v c="$count" -v s="$single" -v m="$many" -v cs="$cpu_single" -v cm="$cpu_many" -v st="$startup" 'BEGIN {
  ours = s / m; ceiling = cs / cm
  printf "%d themes: --jobs 1 %.0f ms, --jobs %d %.0f ms: %.2f x; CPU-only task %.2f x; ratio %.2f (target >= 0.9)\n",
         c, s, n, m, ours, ceiling, ours / ceiling
  # What the batch does after the program has started, which is the same
  # whatever the job count: how far the work itself scales.
  work = (s - st) / (m - st)
  printf "  without the start-up (%.1f ms): %.2f x; ratio %.2f\n", st, work, work / ceiling
  # The speed-up the work itself would need for the ratio: the start-up is
  # run once, at one job or many, so with x = the work of all themes / start-up
  # the batch reaches (1 + x) / (1 + x / p) when its work scales p times.
  # x today, and x with one conversion at its bound (1.5 x start-up: a
  # theme takes at most half the start-up, so x is at most count / 2).
  target = 0.9 * ceiling
  x_now = (s - st) / st; x_bound = c / 2
  d_now = (1 + x_now) / target - 1; d_bound = (1 + x_bound) / target - 1
  need_now = d_now > 0 ? sprintf("%.1f x", x_now / d_now) : "more than any"
  need_bound = d_bound > 0 ? sprintf("%.1f x", x_bound / d_bound) : "more than any"
  printf "  for ratio 0.9 the work must scale %s with this start-up, %s with one conversion at its 1.5 x bound (%d cores; the CPU-only task %.2f x)\n",
         need_now, need_bound, n, ceiling }'
if [ -n "$floor_qt" ]; then
  # The same work after the start-up of a program that only links Qt Gui,
  # and of one without Qt: how far the start-up alone can move the ratio.
  awk -v s="$single" -v m="$many" -v st="$startup" -v cs="$cpu_single" -v cm="$cpu_many" \
      -v fq="$floor_qt" -v fp="$floor_plain" 'BEGIN {
    ceiling = cs / cm
    printf "  start-up floors: linking Qt Gui only %.1f ms, no Qt %.1f ms; this work after them: ratio %.2f and %.2f\n",
           fq, fp, ((s - st + fq) / (m - st + fq)) / ceiling, ((s - st + fp) / (m - st + fp)) / ceiling }'
fi

# Peak memory of 200 themes with --jobs 15.
mkdir -p "$work/many"
many_themes=()
for i in $(seq -w 1 200); do
  ln -f "$sample" "$work/many/theme$i.mbm" 2>/dev/null || cp "$sample" "$work/many/theme$i.mbm"
  many_themes+=("$work/many/theme$i.mbm")
done
rm -rf "$work/batch"
/usr/bin/time -o "$work/peak" -f '%M' "$program" convert "${many_themes[@]}" --out "$work/batch" --jobs 15 --quiet >/dev/null 2>&1
peak_kib=$(tail -1 "$work/peak")
awk -v k="$peak_kib" 'BEGIN {
  printf "200 themes, --jobs 15: peak resident %.1f MB (target < 100 MB + 10 MB per job = 250 MB)\n", k / 1024 }'
