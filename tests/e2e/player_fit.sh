#!/usr/bin/env bash
# The player in a window (a .exe name) for a scene larger than the screen, under a window
# manager (openbox on a 1366x768 X server of the test's own): the window is shrunk to fit
# inside the screen, its title bar on it, and its client area keeps the scene's shape; the
# window manager's close request still ends it.
source "$(dirname "$0")/common.bash"
need_tools openbox
SW=1366 SH=768
start_xserver Xvfb -screen 0 "${SW}x${SH}x24" -nolisten tcp -noreset
export DISPLAY=$XDISP
start_openbox

# A 2560x1600 photograph's scene.
scene=$WORK/scene
mkdir -p "$scene"
convert -size 2560x1600 gradient:'#f0b070-#183870' "$scene/bg.png"
convert -size 2560x1600 xc:black "$scene/mask.png"
printf '[Scene]\nTitle=Big Sunset\nBackground=bg.png\nMask=mask.png\n' >"$scene/scene.ini"
"$QZSCENE" build "$scene" -o "$WORK/Big.exe" --program "$BUILD/quillmere" >/dev/null || fail "qzscene build failed"
printf '[Config]\r\nMusic=0\r\n' >"$WORK/Big.ini"

start Big.exe
wait_until 30 first_frame || fail "no frame presented"
win=""
find_window() { win=$(xdotool search --onlyvisible --name '^Big Sunset$' 2>/dev/null | head -n 1); [ -n "$win" ]; }
wait_until 15 find_window || fail "no window titled 'Big Sunset'"
# placed: the frame known and the window, frame and title bar included, on the screen.
placed() {
  local ext
  ext=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
  [ -n "$ext" ] || return 1
  read -r fl fr ft fb <<<"$ext"
  read -r x y w h <<<"$(xwininfo -id "$win" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')"
  [ "$ft" -gt 0 ] && [ $((x - fl)) -ge 0 ] && [ $((y - ft)) -ge 0 ] && [ $((x + w + fr)) -le $SW ] &&
    [ $((y + h + fb)) -le $SH ]
}
wait_until 15 placed ||
  fail "the window is not inside the screen: client ${w:-?}x${h:-?} at ${x:-?},${y:-?}, frame ${fl:-?} ${fr:-?} ${ft:-?} ${fb:-?}"
# The scene's shape (16:10) to within a pixel, and most of the screen's height used.
[ $((w * 1600 - h * 2560)) -le 2560 ] && [ $((h * 2560 - w * 1600)) -le 1600 ] || fail "client ${w}x$h is not 16:10"
[ "$h" -ge $((SH * 3 / 4)) ] || fail "client ${w}x$h is smaller than it need be"
"$XHELPER" close "$win" || fail "cannot send the close request"
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
echo "PASS: client ${w}x$h at $x,$y, frame top $ft"
