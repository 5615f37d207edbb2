#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Wall time of the headless conversion of the sample theme:
#   one `skinbridge convert` (median of RUNS runs, process start included),
#   then 32 copies of the theme with --jobs 1 and with more jobs, as
#   throughput against one job.
# Usage: bench/headless.sh [BUILD_DIR] [RUNS] [JOBS...]
#   defaults: build, 20 runs, jobs 2 4 8 and the number of cores.
# Beside each job count it prints what the machine gives at that moment to
# N copies of CPU-only work and (with the headless_fsceiling target built)
# to N threads of file-system work: on a shared machine these are ceilings.
set -euo pipefail

build=${1:-build}
runs=${2:-20}
shift $(( $# > 2 ? 2 : $# )) || true
cores=$(nproc)
jobs_list=("$@")
[ ${#jobs_list[@]} -gt 0 ] || jobs_list=(2 4 8 "$cores")

bin=$build/bin
program=$bin/skinbridge
sample=$bin/sample.mbm
[ -x "$program" ] || { echo "no $program: build the skinbridge target first" >&2; exit 1; }
[ -f "$sample" ] || { echo "no $sample: build the sample_theme target first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

. "$(dirname "$0")/timing.sh"

echo "machine: $cores cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "program: $program"

times=()
for _ in $(seq "$runs"); do
  rm -rf "$work/one"
  times+=("$(time_ms "$program" convert "$sample" --out "$work/one" --quiet)")
done
one=$(printf '%s\n' "${times[@]}" | median)
printf 'one conversion: median %s ms of %d runs (min %s, max %s)\n' "$one" "$runs" \
  "$(printf '%s\n' "${times[@]}" | sort -n | head -1)" "$(printf '%s\n' "${times[@]}" | sort -n | tail -1)"

make_themes 32

# What the machine itself gives at each job count right now: N copies of a
# CPU-only task against one (on a shared machine this is the ceiling).
head -c 33554432 /dev/zero > "$work/zeros"
cpu_ms() {
  local start end
  start=$(now_ns)
  for _ in $(seq "$1"); do sha256sum "$work/zeros" >/dev/null & done
  wait
  end=$(now_ns)
  awk -v d=$((end - start)) 'BEGIN { printf "%.3f", d / 1e6 }'
}
cpu_one=$(cpu_ms 1)

# And what its file system gives to the kind of work a conversion mostly
# does (small files written through a rename, looked up, removed), in the
# folder the workspaces go to.
declare -A fs_ceiling=()
fsceiling=$build/tools/headless_fsceiling
if [ -x "$fsceiling" ]; then
  fs_root=${TMPDIR:-/dev/shm}
  [ -d "$fs_root" ] && [ -w "$fs_root" ] || fs_root=$work
  while read -r n ratio; do fs_ceiling[$n]=$ratio; done < <("$fsceiling" "$fs_root" "${jobs_list[@]}")
fi

single=$(batch_ms 1)
printf '32 themes, --jobs 1: %s ms (%.1f themes/s)\n' "$single" "$(awk -v t="$single" 'BEGIN { print 32000 / t }')"
for n in "${jobs_list[@]}"; do
  t=$(batch_ms "$n")
  c=$(cpu_ms "$n")
  awk -v n="$n" -v t="$t" -v s="$single" -v c="$c" -v c1="$cpu_one" -v f="${fs_ceiling[$n]:-}" 'BEGIN {
    speedup = s / t
    printf "32 themes, --jobs %d: %s ms (%.1f themes/s), %.2f x one job = %.2f x N (target >= 0.70)", n, t, 32000 / t, speedup, speedup / n
    printf "; ceilings now: CPU-only %.2f x N", c1 / c
    if (f != "") printf ", file operations %.2f x N", f
    printf "\n" }'
done

# The in-memory engine against the program's start-up, when it is built.
engine_bench=$build/tools/engine_vs_startup
if [ -x "$engine_bench" ]; then
  "$engine_bench" "$program" "$sample" "$runs"
fi
