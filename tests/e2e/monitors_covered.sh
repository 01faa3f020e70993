#!/usr/bin/env bash
# Two monitors under openbox (an X server of the test's own, its screen split in two with
# xrandr --setmonitor), one covered by an ordinary window the window manager places over it:
# the other one's picture goes on moving, and the covered one is sent no frame until it is
# uncovered. Each monitor in turn, for the live wallpaper and for the saver.
source "$(dirname "$0")/common.bash"
need_tools openbox xrandr xmessage

W=480 H=300
start_xserver Xvfb -screen 0 "$((2 * W))x${H}x24" -nolisten tcp -noreset
export DISPLAY=$XDISP
xrandr --setmonitor left "$W/127x$H/79+0+0" none || fail "xrandr cannot split the screen"
xrandr --setmonitor right "$W/127x$H/79+$W+0" none || fail "xrandr cannot split the screen"
start_openbox
install_demo Lake.scr

# shot X FILE: the monitor at x=X.
shot() { import -window root -crop "${W}x$H+$1+0" +repage "$2"; }
# moves X: the monitor at x=X shows another picture than the one taken first, within a bound.
moves() {
  shot "$1" "$WORK/before.png" || fail "no screenshot"
  changed() {
    shot "$1" "$WORK/after.png" || return 1
    [ "$(compare -metric AE "$WORK/before.png" "$WORK/after.png" null: 2>&1 | awk '{ printf "%d", $1 }')" -gt 0 ]
  }
  wait_until 15 changed "$1"
}

# sent MONITOR STATE: the frames sent to MONITOR, from the last line saying it became STATE.
sent() { grep "monitor $1 $2," "$ERR" | tail -n 1 | sed -E 's/.*, ([0-9]+) frames sent to it/\1/'; }
lines() { grep -c "monitor $1 $2," "$ERR"; }
more_lines() { [ "$(lines "$1" "$2")" -gt "$3" ]; }

# cover X OTHER LAYER: covers the monitor at x=X with a window of its size (in the layer of
# always-on-top windows for LAYER=above) and checks both monitors while covered and after.
cover() {
  local x=$1 other=$2 monitor="${W}x$H+$1+0" before covered uncovered
  before=$(lines "$monitor" covered)
  xmessage -name cover -geometry "${W}x$H+$x+0" "over the monitor at x=$x" &
  local win=$!
  PIDS+=($win)
  if [ "$3" = above ]; then
    cover_window() { CW=$(xdotool search --pid "$win" --name 'cover|xmessage' | head -n 1); [ -n "$CW" ]; }
    wait_until 10 cover_window || fail "no covering window"
    "$XHELPER" above "$CW"
  fi
  wait_until 20 more_lines "$monitor" covered "$before" || fail "the monitor at x=$x was not found covered"
  covered=$(sent "$monitor" covered)
  moves "$other" || fail "the monitor at x=$other stopped moving while the one at x=$x was covered"
  alive "$PID" || fail "the program ended"
  before=$(lines "$monitor" uncovered)
  kill "$win"
  wait "$win" 2>/dev/null
  wait_until 20 more_lines "$monitor" uncovered "$before" || fail "the monitor at x=$x was not found uncovered"
  uncovered=$(sent "$monitor" uncovered)
  [ "$uncovered" -eq "$covered" ] || fail "$((uncovered - covered)) frames were sent to the covered monitor at x=$x"
  moves "$x" || fail "the monitor at x=$x did not move again once uncovered"
}

for mode in --wallpaper /s; do
  layer=normal
  [ "$mode" = /s ] && layer=above
  # Out of the way, so that no window coming or going under it moves the pointer over the saver.
  xdotool mousemove $((2 * W - 1)) $((H - 1))
  start Lake.scr "$mode"
  wait_until 20 first_frame || fail "no frame presented ($mode)"
  wait_until 15 saver_windows_are 2 || fail "expected a window on each monitor, found $(saver_windows) ($mode)"
  cover 0 "$W" "$layer"
  cover "$W" 0 "$layer"
  kill -TERM "$PID"
  wait_exit "$PID" 10
  [ "$STATUS" -eq 0 ] || fail "exit status $STATUS ($mode)"
  [ -z "$(ls "$SCENES" 2>/dev/null)" ] || fail "left behind: $(ls "$SCENES") ($mode)"
done
echo PASS
