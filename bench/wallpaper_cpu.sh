#!/usr/bin/env bash
# CPU of the demo as a live wallpaper (--wallpaper) on a fresh 1920x1080 Xvfb with openbox:
# first while it can be seen, then while a plain window of the screen's size covers it.
# Usage: bench/wallpaper_cpu.sh BUILD_DIR [SECONDS]
# Prints the CPU time the wallpaper's process used over SECONDS in each state, as a share of
# one core. Not a test: the figures depend on the machine.
set -u
BUILD=$(cd "${1:?build folder}" && pwd)
SECONDS_RUN=${2:-15}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/run"
cp "$BUILD/demo/Lake.scr" "$WORK/Lake.scr"
XHELPER=$BUILD/tests/e2e/qm_xhelper

xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
  work=$1 seconds=$2 xhelper=$3
  cpu_ticks() { awk "{print \$14 + \$15}" "/proc/$1/stat"; }
  share() { awk -v t="$1" -v s="$seconds" -v hz="$(getconf CLK_TCK)" "BEGIN { printf \"%.1f\", 100 * t / hz / s }"; }
  HOME=$work openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  XDG_RUNTIME_DIR=$work/run QUILLMERE_TIMING=1 "$work/Lake.scr" --wallpaper 2>"$work/err" &
  pid=$!
  for _ in $(seq 100); do grep -q "first frame" "$work/err" && break; sleep 0.1; done
  sleep 2
  t0=$(cpu_ticks $pid); sleep "$seconds"; t1=$(cpu_ticks $pid)
  echo "visible: $(share $((t1 - t0))) % of one core"
  "$xhelper" window 1920 1080 0 0 0 >/dev/null &
  cover=$!
  for _ in $(seq 100); do grep -q "hidden from view" "$work/err" && break; sleep 0.1; done
  t0=$(cpu_ticks $pid); sleep "$seconds"; t1=$(cpu_ticks $pid)
  echo "covered: $(share $((t1 - t0))) % of one core"
  grep -q "hidden from view" "$work/err" || echo "(the covering window did not hide it)"
  kill $cover $pid $wm; wait 2>/dev/null
' _ "$WORK" "$SECONDS_RUN" "$XHELPER"
