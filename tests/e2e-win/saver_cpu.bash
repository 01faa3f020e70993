#!/usr/bin/env bash
# Frames per second and CPU of the demo saver full screen at 1920x1080: the Windows program
# under Wine against the Linux program, one after the other, each under a fresh Xvfb.
#
#   tests/e2e-win/saver_cpu.bash BUILD_WIN_DIR [LINUX_BUILD_DIR] [SECONDS]
#
# LINUX_BUILD_DIR defaults to build/ beside this clone, SECONDS to 20. Prints, per program,
# the frames per second after the first frame (the program's own count) and the CPU time over
# SECONDS as a share of one core: the program, the X server and, under Wine, the wineserver.
# Not a test (run.sh does not run it): the figures depend on the machine.
set -u
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WIN_BUILD=$(cd "${1:?usage: saver_cpu.bash BUILD_WIN_DIR [LINUX_BUILD_DIR] [SECONDS]}" && pwd)
LINUX_BUILD=$(cd "${2:-$ROOT/build}" && pwd)
RUN_SECONDS=${3:-20}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/run"
export QM_WINEPREFIX=${QM_WINEPREFIX:-$WIN_BUILD/wine}

measure() {
  local name=$1 program=$2
  cp "$program" "$WORK/Lake.scr"
  printf '[Config]\r\nMusic=0\r\n' >"$WORK/Lake.ini"
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
    work=$1 seconds=$2 wine_run=$3 kind=$4
    ticks() { awk "{print \$14 + \$15}" "/proc/$1/stat" 2>/dev/null || echo 0; }
    xserver=$(pgrep -f "^Xvfb $DISPLAY " | head -n 1)
    if [ "$kind" = windows ]; then
      "$wine_run" --start
      QUILLMERE_TIMING=1 "$wine_run" "$work/Lake.scr" /s 2>"$work/err" &
    else
      XDG_RUNTIME_DIR=$work/run SDL_AUDIODRIVER=dummy QUILLMERE_TIMING=1 "$work/Lake.scr" /s 2>"$work/err" &
    fi
    pid=$!
    for _ in $(seq 300); do grep -q "first frame" "$work/err" && break; sleep 0.1; done
    server=""
    if [ "$kind" = windows ]; then
      for p in $(pgrep -f wineserver); do
        tr "\0" "\n" <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$QM_WINEPREFIX" && server=$p
      done
    fi
    sleep 2
    p0=$(ticks $pid) x0=$(ticks $xserver) s0=$([ -n "$server" ] && ticks $server || echo 0)
    sleep "$seconds"
    p1=$(ticks $pid) x1=$(ticks $xserver) s1=$([ -n "$server" ] && ticks $server || echo 0)
    xdotool key space
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    wait $pid
    [ "$kind" = windows ] && "$wine_run" --stop
    hz=$(getconf CLK_TCK)
    fps=$(sed -n "s/.*, \([0-9.]*\) frames per second.*/\1/p" "$work/err")
    awk -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v s=$((s1 - s0)) -v t="$seconds" -v hz="$hz" -v fps="$fps" \
      "BEGIN {printf \"%5s fps   program %5.1f %%   X server %5.1f %%   wineserver %5.1f %%   total %5.1f %%\n\",
              fps, 100*p/hz/t, 100*x/hz/t, 100*s/hz/t, 100*(p+x+s)/hz/t}"
  ' _ "$WORK" "$RUN_SECONDS" "$ROOT/scripts/wine-run" "$name" >"$WORK/result" 2>"$WORK/xvfb.err"
  printf '%-8s %s\n' "$name" "$(cat "$WORK/result")"
}

echo "demo saver, /s at 1920x1080, CPU over ${RUN_SECONDS}s as a share of one core"
measure linux "$LINUX_BUILD/demo/Lake.scr"
measure windows "$WIN_BUILD/demo/Lake.scr"
