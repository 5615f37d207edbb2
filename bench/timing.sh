# SPDX-License-Identifier: GPL-3.0-or-later
# Timing helpers the benchmark scripts share; sourced, not run. The batch
# helpers use the sourcing script's $program, $sample and $work.

# Bash's own clock: starting `date` for every reading added about 2 ms to
# each figure, as much as a tenth of what is measured. The digits alone, so
# the locale's decimal mark does not matter.
now_us() { local t=$EPOCHREALTIME; echo "${t//[!0-9]/}"; }
now_ns() { echo "$(now_us)000"; }

# Milliseconds (three decimals) the command takes; its output is dropped.
time_ms() {
  local start=${EPOCHREALTIME//[!0-9]/}
  "$@" >/dev/null
  local end=${EPOCHREALTIME//[!0-9]/}
  awk -v d=$((end - start)) 'BEGIN { printf "%.3f", d / 1e3 }'
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Fills the array `themes` with N copies of the sample theme in $work/themes.
make_themes() {
  mkdir -p "$work/themes"
  themes=()
  local i
  for i in $(seq -w 1 "$1"); do
    cp "$sample" "$work/themes/theme$i.mbm"
    themes+=("$work/themes/theme$i.mbm")
  done
}

# Milliseconds of converting all `themes` with --jobs N, best of three: the
# machine is shared, and the fastest run is the one least disturbed by others.
batch_ms() {
  local best="" t
  for _ in 1 2 3; do
    rm -rf "$work/batch"
    t=$(time_ms "$program" convert "${themes[@]}" --out "$work/batch" --jobs "$1" --quiet)
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}
