#!/usr/bin/env bash
# Memory and CPU of the demo saver with and without its music, full screen on a 1920x1080
# Xvfb screen, each run under a fresh server:
#   first_ms   time from process start to the first frame on the screen (QUILLMERE_TIMING)
#   cpu5       CPU time over the first 5 s of the process, as a share of one core
#   cpu15      the same over the first 15 s
#   rss10      VmRSS after 10 s (MB)
#   hwm15      VmHWM, the peak resident size, after 15 s (MB)
# Usage: bench/music_memory.sh BUILD_DIR [RUNS] [PROGRAM]
# PROGRAM defaults to BUILD_DIR/demo/Lake.scr; name another copy of the saver to compare
# builds. Not a test: the figures depend on the machine and its load.
set -u
BUILD=$(cd "${1:?build folder}" && pwd)
RUNS=${2:-3}
PROGRAM=${3:-$BUILD/demo/Lake.scr}
[ -f "$PROGRAM" ] || { echo "no program at $PROGRAM" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/run"
cp "$PROGRAM" "$WORK/Lake.scr"

run_once() {  # run_once MUSIC: prints "first_ms cpu5 cpu15 rss10 hwm15"
  printf '[Config]\r\nMusic=%s\r\n' "$1" >"$WORK/Lake.ini"
  rm -f "$WORK/err"
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
    work=$1
    XDG_RUNTIME_DIR=$work/run SDL_AUDIODRIVER=dummy QUILLMERE_TIMING=1 "$work/Lake.scr" /s 2>"$work/err" &
    pid=$!
    hz=$(getconf CLK_TCK)
    # CPU share of one core since the process started, by its own start time.
    share() {
      awk -v hz="$hz" -v up="$(cut -d" " -f1 /proc/uptime)" "{ printf \"%.1f\", 100 * (\$14 + \$15) / hz / (up - \$22 / hz) }" /proc/$pid/stat
    }
    kb() { awk -v k="$1:" "\$1 == k { printf \"%.1f\", \$2 / 1024 }" /proc/$pid/status; }
    sleep 5; cpu5=$(share)
    sleep 5; rss10=$(kb VmRSS)
    sleep 5; cpu15=$(share); hwm15=$(kb VmHWM)
    kill -TERM $pid; wait $pid
    first=$(sed -n "s/.*first frame presented \([0-9]*\) ms.*/\1/p" "$work/err")
    echo "${first:-?} $cpu5 $cpu15 $rss10 $hwm15"
  ' _ "$WORK"
}

printf '%-6s %4s %9s %7s %7s %9s %9s\n' music run first_ms cpu5_% cpu15_% rss10_MB hwm15_MB
for music in 0 1; do
  for run in $(seq "$RUNS"); do
    read -r first cpu5 cpu15 rss10 hwm15 < <(run_once "$music")
    printf '%-6s %4s %9s %7s %7s %9s %9s\n' "$music" "$run" "$first" "$cpu5" "$cpu15" "$rss10" "$hwm15"
  done
done
