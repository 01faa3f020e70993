#!/usr/bin/env bash
# The configuration dialog of the demo scene: it opens with the scene's title, description
# and picture, "Auto Preview" animates the picture, Escape and Enter press nothing, OK writes
# the five settings, Cancel and the window's close request leave the file alone, and the
# scene folder is removed each time.
source "$(dirname "$0")/common.bash"
for t in xdotool import convert compare md5sum; do
  command -v "$t" >/dev/null || fail "missing $t"
done

cp "$DEMO" "$WORK/Lake.scr"
INI=$WORK/Lake.ini
SCENE_DIR=$SCENES/Lake.scr

WID=""
open_dialog() {
  start Lake.scr "$@"
  WID=""
  find_dialog() {
    WID=$(xdotool search --onlyvisible --name '^Configuration$' 2>/dev/null | head -n 1)
    [ -n "$WID" ]
  }
  wait_until 15 find_dialog || fail "no window named Configuration"
  # Clicks go where the pointer is: the dialog must have drawn its controls first.
  wait_until 15 titled || fail "the dialog shows no title"
}
# titled: the dialog has drawn the scene's title.
titled() {
  shot "$WORK/drawn.png"
  crop "$WORK/drawn.png" "$TITLE" "$WORK/drawn-title.png"
  above "$(dark_share "$WORK/drawn-title.png")" 0.02
}

# Events reach the dialog in the order they are made, so a click needs no wait of its own.
click() {
  # shellcheck disable=SC2086
  xdotool mousemove --window "$WID" $1 click 1
}

closed() { wait_exit "$PID" 10; [ "$STATUS" -eq 0 ] || fail "exit status $STATUS"; }

shot() { import -window "$WID" "$1"; }
crop() { convert "$1" -crop "$2" +repage "$3"; }

# --- First run: look, preview, OK ----------------------------------------------------------
# The still picture is the scene stretched over the preview; the first rendered frame of the
# scene, scaled the same way, differs from it only where the water moves.
mkdir -m 700 "$WORK/render-run"
XDG_RUNTIME_DIR=$WORK/render-run "$QZSCENE" render "$WORK/Lake.scr" --frames 1 --frame-ms 0 --out "$WORK/render" \
  >/dev/null || fail "qzscene render failed"
convert "$WORK/render/frame-0000.png" -sample '243x180!' "$WORK/expected.png"

open_dialog /c
size=$(xdotool getwindowgeometry "$WID" | awk '/Geometry/ {print $2}')
[ "$size" = "397x322" ] || fail "client size $size"

dialog_shows_scene "$WORK/open.png"

# Escape and Enter, then Auto Preview: once the preview moves, the dialog has taken the keys
# too, and must still be open.
xdotool key --window "$WID" Escape Return 2>/dev/null
click "$AUTO_PREVIEW"
wait_until 15 preview_moves || {
  alive "$PID" || fail "Escape or Enter closed the dialog"
  fail "the preview does not move ($MOVED pixels changed)"
}
alive "$PID" || fail "Escape or Enter closed the dialog"
[ -n "$(xdotool search --onlyvisible --name '^Configuration$' 2>/dev/null)" ] || fail "Escape or Enter closed the dialog"
[ -d "$SCENE_DIR" ] || fail "no scene folder at $SCENE_DIR while the dialog is open"

[ ! -e "$INI" ] || fail "settings written before OK"
click "$OK_BUTTON"
closed
[ -f "$INI" ] || fail "OK wrote no settings file"
for key in Speed=100 Stretch=1 Proportional=0 Sound=1 Music=1; do
  tr -d '\r' <"$INI" | grep -qx "$key" || { cat "$INI"; fail "the settings lack $key"; }
done
[ ! -e "$SCENE_DIR" ] || fail "scene folder left behind after OK"

# --- Second run (the host's /c:HANDLE): change something, Cancel -----------------------------
before=$(md5sum <"$INI")
open_dialog /c:1234
click "$STRETCH"
click "$AUTO_PREVIEW"
click "$CANCEL_BUTTON"
closed
[ "$(md5sum <"$INI")" = "$before" ] || fail "Cancel changed the settings file"
[ ! -e "$SCENE_DIR" ] || fail "scene folder left behind after Cancel"

# --- Third run (no argument): change something, close the window ------------------------------
open_dialog
click "$STRETCH"
"$XHELPER" close "$WID" || fail "cannot send the close request"
closed
[ "$(md5sum <"$INI")" = "$before" ] || fail "closing the window changed the settings file"
[ ! -e "$SCENE_DIR" ] || fail "scene folder left behind after closing the window"

# --- Fourth run: SIGTERM closes the dialog in order, its preview running -------------------------
open_dialog
click "$AUTO_PREVIEW"
wait_until 15 preview_moves || fail "the preview does not move ($MOVED pixels changed)"
kill -TERM "$PID"
closed
[ -z "$(xdotool search --onlyvisible --name '^Configuration$' 2>/dev/null)" ] || fail "the dialog outlived SIGTERM"
[ "$(md5sum <"$INI")" = "$before" ] || fail "SIGTERM changed the settings file"
[ ! -e "$SCENE_DIR" ] || fail "scene folder left behind after SIGTERM"

echo "PASS"
