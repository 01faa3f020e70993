#!/usr/bin/env bash
# The demo saver's start, steady cost and memory at 1920x1080 and 3840x2160, each run under a
# fresh Xvfb that this script starts itself (so that the X server's own CPU can be counted):
#   first_ms   process start to the first frame on the screen (QUILLMERE_TIMING)
#   first_cpu  the CPU time the saver used until then, in ms (less swayed by a loaded machine)
#   prog_%     the saver's CPU over SECONDS, from 2 s after its first frame, as a share of one core
#   x_%        the X server's CPU over the same span
#   hwm_MB     the saver's peak resident size (VmHWM) at the end
# Music off. With XScreenSaver's ripples installed (xscreensaver-data-extra), ripples -root
# runs after the saver under a fresh server of the same size, at the saver's 31 frames a
# second, and is measured over the same span for comparison.
# Usage: bench/saver_perf.sh BUILD_DIR [RUNS] [SECONDS] [SIZES]
# SIZES defaults to "1920x1080 3840x2160". Prints every run, then the medians.
# Not a test: the figures depend on the machine and its load.
set -u
BUILD=$(cd "${1:?build folder}" && pwd)
RUNS=${2:-5}
SECONDS_RUN=${3:-15}
SIZES=${4:-1920x1080 3840x2160}
RIPPLES=""
for r in /usr/libexec/xscreensaver/ripples /usr/lib/xscreensaver/ripples; do
  [ -x "$r" ] && RIPPLES=$r && break
done
WORK=$(mktemp -d)
XPID=""
cleanup() {
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -m 700 "$WORK/run"
cp "$BUILD/demo/Lake.scr" "$WORK/Lake.scr"
printf '[Config]\r\nMusic=0\r\n' >"$WORK/Lake.ini"
HZ=$(getconf CLK_TCK)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
share() { awk -v a="$1" -v b="$2" -v s="$SECONDS_RUN" -v hz="$HZ" 'BEGIN {printf "%.1f", 100 * (b - a) / hz / s}'; }

# start_x SIZE: a fresh Xvfb; sets XPID and DISPLAY.
start_x() {
  rm -f "$WORK/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$WORK/display" 2>/dev/null &
  XPID=$!
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n 1 "$WORK/display")"
}

stop_x() {
  kill "$XPID" 2>/dev/null
  wait "$XPID" 2>/dev/null
  XPID=""
}

# run_saver SIZE: prints "first_ms first_cpu prog_% x_% hwm_MB".
run_saver() {
  start_x "$1"
  rm -f "$WORK/err"
  XDG_RUNTIME_DIR=$WORK/run SDL_AUDIODRIVER=dummy QUILLMERE_TIMING=1 "$WORK/Lake.scr" /s 2>"$WORK/err" &
  local pid=$!
  for _ in $(seq 200); do grep -q "first frame" "$WORK/err" 2>/dev/null && break; sleep 0.05; done
  sleep 2
  local p0 x0 p1 x1
  p0=$(ticks $pid) x0=$(ticks "$XPID")
  sleep "$SECONDS_RUN"
  p1=$(ticks $pid) x1=$(ticks "$XPID")
  local hwm
  hwm=$(awk '$1 == "VmHWM:" {printf "%.0f", $2 / 1024}' "/proc/$pid/status")
  kill -TERM $pid
  wait $pid
  stop_x
  local first
  local first first_cpu
  first=$(sed -n 's/.*first frame presented \([0-9]*\) ms.*/\1/p' "$WORK/err")
  first_cpu=$(sed -n 's/.*first frame presented .*, \([0-9]*\) ms of CPU.*/\1/p' "$WORK/err")
  echo "${first:-?} ${first_cpu:-?} $(share "$p0" "$p1") $(share "$x0" "$x1") ${hwm:-?}"
}

# run_ripples SIZE: prints "prog_% x_%".
run_ripples() {
  start_x "$1"
  "$RIPPLES" -root -delay 32000 >/dev/null 2>&1 &
  local pid=$!
  sleep 3
  local p0 x0 p1 x1
  p0=$(ticks $pid) x0=$(ticks "$XPID")
  sleep "$SECONDS_RUN"
  p1=$(ticks $pid) x1=$(ticks "$XPID")
  kill -TERM $pid
  wait $pid 2>/dev/null
  stop_x
  echo "$(share "$p0" "$p1") $(share "$x0" "$x1")"
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR == 0) print "?"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

printf '%-10s %4s %9s %9s %7s %5s %7s' size run first_ms first_cpu prog_% x_% hwm_MB
[ -n "$RIPPLES" ] && printf ' %10s %8s' ripples_% r_x_%
printf '\n'
for size in $SIZES; do
  : >"$WORK/rows"
  for run in $(seq "$RUNS"); do
    read -r first first_cpu prog x hwm < <(run_saver "$size")
    line="$first $first_cpu $prog $x $hwm"
    printf '%-10s %4s %9s %9s %7s %5s %7s' "$size" "$run" "$first" "$first_cpu" "$prog" "$x" "$hwm"
    if [ -n "$RIPPLES" ]; then
      read -r rprog rx < <(run_ripples "$size")
      line="$line $rprog $rx"
      printf ' %10s %8s' "$rprog" "$rx"
    fi
    printf '\n'
    echo "$line" >>"$WORK/rows"
  done
  printf '%-10s %4s' "$size" median
  printf ' %9s' "$(cut -d' ' -f1 "$WORK/rows" | median)"
  printf ' %9s' "$(cut -d' ' -f2 "$WORK/rows" | median)"
  printf ' %7s' "$(cut -d' ' -f3 "$WORK/rows" | median)"
  printf ' %5s' "$(cut -d' ' -f4 "$WORK/rows" | median)"
  printf ' %7s' "$(cut -d' ' -f5 "$WORK/rows" | median)"
  if [ -n "$RIPPLES" ]; then
    printf ' %10s' "$(cut -d' ' -f6 "$WORK/rows" | median)"
    printf ' %8s' "$(cut -d' ' -f7 "$WORK/rows" | median)"
  fi
  printf '\n'
done
