#!/usr/bin/env bash
# CPU of the demo saver in the situations a user meets, each under a fresh Xvfb:
#   one      full screen on one 1920x1080 monitor
#   two      full screen on two 1920x1080 monitors side by side
#   hidden   the windowed player unmapped (as when minimized) for the whole measurement
# Usage: bench/saver_cpu.sh BUILD_DIR [SECONDS] [MUSIC(0|1)]
# Prints the CPU time the process used over SECONDS after the first frame, as a share of
# one core. Not a test: the figures depend on the machine.
set -u
BUILD=$(cd "${1:?build folder}" && pwd)
SECONDS_RUN=${2:-20}
MUSIC=${3:-0}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/run"

# cpu_ticks PID: user + system clock ticks of the process so far.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

measure() {
  local name=$1 program=$2 screen=$3 layout=$4; shift 4
  cp "$BUILD/demo/Lake.scr" "$WORK/$program"
  printf '[Config]\r\nMusic=%s\r\n' "$MUSIC" >"$WORK/${program%.*}.ini"
  xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" bash -c '
    program=$1 layout=$2 seconds=$3 action=$4; shift 4
    if [ -n "$layout" ]; then export QUILLMERE_MONITORS=$layout; fi
    XDG_RUNTIME_DIR='"$WORK"'/run SDL_AUDIODRIVER=dummy QUILLMERE_TIMING=1 "$program" "$@" 2>'"$WORK"'/err &
    pid=$!
    for _ in $(seq 100); do grep -q "first frame" '"$WORK"'/err && break; sleep 0.1; done
    if [ "$action" = unmap ]; then
      win=$(xdotool search --name "^Lake at Dusk$" | head -n 1)
      xdotool windowunmap "$win"
      sleep 1
    fi
    sleep 2
    t0=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
    sleep "$seconds"
    t1=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
    kill -TERM $pid; wait $pid
    hz=$(getconf CLK_TCK)
    awk -v a="$t0" -v b="$t1" -v s="$seconds" -v hz="$hz" "BEGIN {printf \"%.1f\", 100 * (b - a) / hz / s}"
  ' _ "$WORK/$program" "$layout" "$SECONDS_RUN" "${ACTION:-}" "$@" >"$WORK/result"
  printf '%-8s %5s %% of one core\n' "$name" "$(cat "$WORK/result")"
}

measure one Lake.scr 1920x1080 "" /s
measure two Lake.scr 3840x1080 "1920x1080+0+0,1920x1080+1920+0" /s
ACTION=unmap measure hidden Lake.exe 1920x1080 ""
