#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU use of the window idling on the Siemens page after a load, under Xvfb,
# read from /proc over SECONDS seconds: once as built (previews reload only
# files that changed) and once reloading all four files on every tick.
# Usage: bench/idle_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail

build=${1:-build}
seconds=${2:-30}
tool=$build/tools/idle_window
[ -x "$tool" ] || { echo "no $tool: build the idle_window target first" >&2; exit 1; }
[ -x "$build/bin/bmconv" ] && [ -f "$build/bin/sample.mbm" ] ||
  { echo "no bmconv or sample.mbm in $build/bin: build them first" >&2; exit 1; }

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
# A display of our own, so nothing else drawn there is counted.
for n in $(seq 90 130); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  break
done
[ -n "$xvfb_pid" ] || { echo "no free display for Xvfb" >&2; exit 1; }
sleep 1
unset QT_QPA_PLATFORM

ticks_per_second=$(getconf CLK_TCK)

# user + system ticks of a process.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

measure() {
  local label=$1; shift
  local out; out=$(mktemp)
  "$tool" "$build/bin" "$@" >"$out" 2>&1 &
  local pid=$!
  for _ in $(seq 1 200); do grep -q ready "$out" && break; sleep 0.1; done
  grep -q ready "$out" || { cat "$out" >&2; kill "$pid"; rm -f "$out"; return 1; }
  sleep 1  # let the first refresh settle
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm -f "$out"
  awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" -v l="$label" \
    'BEGIN { printf "%-40s %6.2f %% of one core (%d ticks in %d s)\n", l, 100 * t / hz / s, t, s }'
}

measure "idle, reloading changed files only:"
measure "idle, reloading every tick:" --reload-every-tick
