#!/usr/bin/env bash
# The saver's frames reach the X server from an image shared with it (MIT-SHM), of the
# frame's size, not the window's; without MIT-SHM they go through SDL's framebuffer. Either
# way the screen shows the scene, black around it; the host's presentation is checked pixel
# for pixel on each server. A server that refuses to attach (reached over TCP) gets SDL's path. A saver killed outright leaves no shared memory behind.
source "$(dirname "$0")/common.bash"
need_tools Xvfb ipcs
# Unscaled: the 1280x800 scene in the middle of a 1600x1000 screen.
install_demo Lake.scr Stretch=0
SW=1600 SH=1000 FW=1280 FH=800
FX=$(((SW - FW) / 2)) FY=$(((SH - FH) / 2))
render_ref "$WORK/Lake.scr" $FW $FH

# start_xvfb ARGS...: an Xvfb of its own with a SW x SH screen; XDISP names it.
start_xvfb() {
  start_xserver Xvfb -screen 0 "${SW}x${SH}x24" -nolisten tcp "$@"
}

# sysv_sizes PID: the sizes of the System V shared memory the process has mapped, one a line.
sysv_sizes() {
  local range rest
  while read -r range rest; do
    case $rest in *SYSV*) echo $((0x${range#*-} - 0x${range%-*})) ;; esac
  done <"/proc/$1/maps"
}

# frame_shown: the screen of $XDISP shows the rendered scene in the frame's place (as closely
# as the other screenshot tests: water, objects and snow move) and pure black around it.
frame_shown() {
  local diff around
  DISPLAY=$XDISP import -window root "$WORK/shot.png" || { WHY="no screenshot"; return 1; }
  convert "$WORK/shot.png" -crop "${FW}x${FH}+$FX+$FY" +repage "$WORK/frame.png"
  diff=$(differing "$WORK/frame.png" "$REF")
  around=$(convert "$WORK/shot.png" -fill black -draw "rectangle $FX,$FY $((FX + FW - 1)),$((FY + FH - 1))" \
    -format '%[fx:maxima]' info:)
  echo "pixels differing from the rendered scene: $diff of $((FW * FH)); brightest around it: $around"
  [ "$diff" -lt $((FW * FH / 10)) ] || { WHY="the frame does not show the scene ($diff pixels differ)"; return 1; }
  [ "$around" = 0 ] || { WHY="not black around the frame ($around)"; return 1; }
}

# ---- Without MIT-SHM: SDL's framebuffer, no shared memory at all ----
start_xvfb -extension MIT-SHM
DISPLAY=$XDISP xdpyinfo | grep -q MIT-SHM && fail "Xvfb -extension MIT-SHM still offers it"
DISPLAY=$XDISP "$BUILD/tests/e2e/test_sdlhost" >"$WORK/sdlhost-noshm.log" 2>&1 ||
  { cat "$WORK/sdlhost-noshm.log"; fail "the host's presentation without MIT-SHM"; }
DISPLAY=$XDISP start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented without MIT-SHM"
wait_until 20 frame_shown || fail "without MIT-SHM: $WHY"
[ -z "$(sysv_sizes "$PID")" ] || fail "shared memory mapped without MIT-SHM: $(sysv_sizes "$PID")"
kill -TERM "$PID"
wait_exit "$PID" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "exit status $status without MIT-SHM"

# ---- Reached over TCP: the server offers MIT-SHM but refuses to attach our memory ----
start_xvfb -listen tcp -ac
XDISP=127.0.0.1${XDISP}
DISPLAY=$XDISP "$BUILD/tests/e2e/test_sdlhost" >"$WORK/sdlhost-tcp.log" 2>&1 ||
  { cat "$WORK/sdlhost-tcp.log"; fail "the host's presentation over TCP"; }
DISPLAY=$XDISP start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented over TCP"
wait_until 20 frame_shown || fail "over TCP: $WHY"
# Our image is refused (its segment is the user's alone); SDL's framebuffer, whose segment
# anybody may attach, may be taken: the window's size, not the frame's.
sizes=$(sysv_sizes "$PID" | tr '\n' ' ')
window_bytes=$(((SW * SH * 4 + 4095) / 4096 * 4096))
case "$sizes" in "" | "$window_bytes ") ;; *) fail "over TCP, shared memory mapped: '$sizes'" ;; esac
kill -TERM "$PID"
wait_exit "$PID" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "exit status $status over TCP"
grep -qi "error" "$ERR" && fail "the refused attach was reported: $(cat "$ERR")"

# ---- With MIT-SHM: one shared image, the frame's size ----
start_xvfb
DISPLAY=$XDISP xdpyinfo | grep -q MIT-SHM || { echo "SKIP: Xvfb offers no MIT-SHM"; exit 77; }
DISPLAY=$XDISP "$BUILD/tests/e2e/test_sdlhost" >"$WORK/sdlhost-shm.log" 2>&1 ||
  { cat "$WORK/sdlhost-shm.log"; fail "the host's presentation with MIT-SHM"; }
DISPLAY=$XDISP start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented with MIT-SHM"
wait_until 20 frame_shown || fail "with MIT-SHM: $WHY"
sizes=$(sysv_sizes "$PID" | tr '\n' ' ')
# The frame's 4 bytes a pixel, not the window's: no second full-size copy in SDL's framebuffer.
[ "$sizes" = "$((FW * FH * 4)) " ] || fail "shared memory mapped: '$sizes', expected one image of $((FW * FH * 4)) bytes"

# Killed outright, the saver can clean nothing up: its segment goes with the last process
# that has it attached (the X server lets go when the client's connection drops).
ours() { ipcs -m -p | awk -v pid="$PID" '$3 == pid { print $1 }'; }
segments=$(ours)
[ -n "$segments" ] || fail "no shared memory segment created by the saver in ipcs"
echo "segments of the saver: $segments"
kill -KILL "$PID"
wait_exit "$PID" 10
gone() { [ -z "$(ours)" ]; }
wait_until 10 gone || fail "shared memory left behind by a killed saver: $(ipcs -m -p | awk -v pid="$PID" '$3 == pid')"
echo PASS
