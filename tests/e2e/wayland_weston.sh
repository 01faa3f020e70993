#!/usr/bin/env bash
# Native Wayland under the second family of compositors: Weston (desktop shell, software
# renderer), nested in an X server of the test's own through its X11 back end, which is how
# keys reach it (its headless back end has no input at all). Two outputs: the saver covers
# both full screen, each showing the scene (Weston's own screenshot, taken through its debug
# protocol), a key closes it and nothing of it is left. The player presents its scene in a
# window and ends in order on SIGTERM.
source "$(dirname "$0")/common.bash"
need_tools weston weston-screenshooter xdotool xwininfo convert compare

OUT_W=640 OUT_H=400
start_xserver Xvfb -screen 0 1400x900x24 -nolisten tcp -noreset
export DISPLAY=$XDISP
# The pointer rests outside where the outputs are before anything starts: no movement then
# reaches the saver.
xdotool mousemove 1300 800

run=$WORK/wl
mkdir -m 700 "$run"
XDG_RUNTIME_DIR=$run weston --backend=x11-backend.so --use-pixman --output-count=2 --width=$OUT_W --height=$OUT_H \
  --socket=wl-test --no-config --debug --log="$WORK/weston.log" >/dev/null 2>&1 &
weston_pid=$!
PIDS+=("$weston_pid")
weston_up() { [ -S "$run/wl-test" ] && [ "$(outputs | wc -l)" -eq 2 ]; }
# Weston's windows on the X server, one an output.
outputs() { xwininfo -root -children | grep -o '0x[0-9a-f]* "Weston Compositor - screen[0-9]*"' | cut -d' ' -f1; }
wait_until 30 weston_up || fail "weston did not start with two outputs: $(cat "$WORK/weston.log")"

cp "$DEMO" "$WORK/Lake.scr"
cp "$DEMO" "$WORK/Lake.exe"
printf '[Config]\r\nMusic=0\r\n' >"$WORK/Lake.ini"
render_ref "$WORK/Lake.scr" $OUT_W $OUT_H

# A client of Weston only (no X display). An array rather than a function, so that a
# program started in the background with it is itself the background process.
as_client=(env -u DISPLAY XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY=wl-test)

# both_outputs_show: Weston's screenshot of its two outputs side by side, each differing from
# the scene in fewer than a tenth of its pixels.
both_outputs_show() {
  rm -f "$WORK"/wayland-screenshot-*.png
  (cd "$WORK" && "${as_client[@]}" weston-screenshooter >/dev/null 2>&1) || { WHY="weston took no screenshot"; return 1; }
  local shot x diff
  shot=$(ls "$WORK"/wayland-screenshot-*.png 2>/dev/null | head -n 1)
  [ -n "$shot" ] || { WHY="weston wrote no screenshot"; return 1; }
  for x in 0 $OUT_W; do
    convert "$shot" -crop "${OUT_W}x${OUT_H}+$x+0" +repage "$WORK/output-$x.png"
    diff=$(differing "$WORK/output-$x.png" "$REF")
    echo "output at x=$x: pixels differing from the scene: $diff"
    [ "$diff" -lt $((OUT_W * OUT_H / 10)) ] || { WHY="the output at x=$x does not show the scene ($diff pixels differ)"; return 1; }
  done
}

# The saver.
ERR=$WORK/saver.err
"${as_client[@]}" QUILLMERE_TIMING=1 "$WORK/Lake.scr" /s 2>"$ERR" &
PID=$!
PIDS+=("$PID")
wait_until 30 first_frame || fail "the saver presented no frame"
wait_until 20 both_outputs_show || fail "$WHY"
alive "$PID" || fail "the saver ended on its own"
[ -d "$run/quillmere/Lake.scr" ] || fail "no scene folder while the saver runs"
# Weston's keyboard follows the X focus into one of its windows; the key goes to the saver's
# surface that has Weston's focus.
key_closes() {
  xdotool windowfocus "$(outputs | head -n 1)" 2>/dev/null
  xdotool key space
  ! alive "$PID"
}
wait_until 15 key_closes || fail "a key did not close the saver"
wait_exit "$PID" 5
[ "$STATUS" -eq 0 ] || fail "the saver ended with status $STATUS after a key"
grep -i 'compose\|cannot show' "$ERR" && fail "the saver printed an error"
[ ! -e "$run/quillmere/Lake.scr" ] || fail "scene folder left behind"
pgrep -f "$WORK/[L]ake" && fail "processes left behind"

# The player: frames presented into its window; SIGTERM ends it in order.
ERR=$WORK/player.err
"${as_client[@]}" QUILLMERE_TIMING=1 "$WORK/Lake.exe" 2>"$ERR" &
PID=$!
PIDS+=("$PID")
wait_until 30 first_frame || fail "the player presented no frame"
alive "$PID" || fail "the player ended on its own"
kill -TERM "$PID"
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "the player ended with status $STATUS on SIGTERM"
[ ! -e "$run/quillmere/Lake.exe" ] || fail "the player's scene folder left behind"
pgrep -f "$WORK/[L]ake" && fail "processes left behind"
echo PASS
