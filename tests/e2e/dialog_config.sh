#!/usr/bin/env bash
# The configuration dialog of the demo scene under X: it opens with the scene's title,
# description and picture, "Auto Preview" animates the picture, OK writes the five settings,
# Cancel leaves the file alone, Escape does nothing, and the scene folder is removed.
# Usage: dialog_config.sh BUILD_DIR (DISPLAY must name a running X server).
set -euo pipefail

BUILD=$(cd "${1:?build folder}" && pwd)
SCR_SRC=$BUILD/demo/Lake.scr
QZSCENE=$BUILD/qzscene
[ -x "$QZSCENE" ] || QZSCENE=$BUILD/tools/qzscene/qzscene
for f in "$SCR_SRC" "$QZSCENE"; do
  [ -x "$f" ] || { echo "missing $f"; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set"; exit 1; }
for t in xdotool import convert compare; do
  command -v "$t" >/dev/null || { echo "missing $t"; exit 1; }
done

WORK=$(mktemp -d)
chmod 700 "$WORK"
PID=""
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill "$PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A private runtime folder: the scene folder and the single-instance lock go there.
export XDG_RUNTIME_DIR=$WORK/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
SCR=$WORK/Lake.scr
INI=$WORK/Lake.ini
SCENE_DIR=$XDG_RUNTIME_DIR/quillmere/Lake.scr
cp "$SCR_SRC" "$SCR"

# Control centres in client coordinates (the dialog's layout).
AUTO_PREVIEW="305 193"
STRETCH="305 107"
OK_BUTTON="337 262"
CANCEL_BUTTON="337 292"
# The preview image inside the client area.
PREVIEW="243x180+25+26"
TITLE="251x13+20+223"
DESC="245x54+21+244"

WID=""
open_dialog() {
  "$SCR" "$@" >"$WORK/dialog.log" 2>&1 &
  PID=$!
  WID=""
  for _ in $(seq 1 100); do
    WID=$(xdotool search --onlyvisible --name '^Configuration$' 2>/dev/null | head -n 1 || true)
    [ -n "$WID" ] && break
    kill -0 "$PID" 2>/dev/null || { cat "$WORK/dialog.log"; fail "the program ended without a dialog"; }
    sleep 0.1
  done
  [ -n "$WID" ] || fail "no window named Configuration"
  sleep 0.3
}

click() {
  # shellcheck disable=SC2086
  xdotool mousemove --window "$WID" $1 click 1
  sleep 0.2
}

wait_closed() {
  for _ in $(seq 1 50); do
    kill -0 "$PID" 2>/dev/null || { wait "$PID" || true; PID=""; return 0; }
    sleep 0.1
  done
  fail "the dialog did not close"
}

shot() { import -window "$WID" "$1"; }
crop() { convert "$1" -crop "$2" +repage "$3"; }
# Share of dark pixels in a picture, as a number from 0 to 1.
dark_share() { convert "$1" -colorspace Gray -threshold 50% -negate -format '%[fx:mean]' info:; }
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# Root mean square difference of two pictures, from 0 to 1 (compare exits 1 when they differ).
rmse() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed -E 's/.*\((.*)\).*/\1/'; }

# --- First run: look, preview, OK --------------------------------------------------------
# The still picture is the scene stretched over the preview; the first rendered frame of the
# scene, scaled the same way, differs from it only where the water moves. Rendered before the
# dialog opens, as both unpack into the same scene folder.
"$QZSCENE" render "$SCR" --frames 1 --frame-ms 0 --out "$WORK/render" >/dev/null
convert "$WORK/render/frame-0000.png" -sample '243x180!' "$WORK/expected.png"
[ ! -e "$SCENE_DIR" ] || fail "the render left its scene folder"

open_dialog /c
size=$(xdotool getwindowgeometry "$WID" | awk '/Geometry/ {print $2}')
[ "$size" = "397x322" ] || fail "client size $size"

shot "$WORK/open.png"
crop "$WORK/open.png" "$TITLE" "$WORK/title.png"
crop "$WORK/open.png" "$DESC" "$WORK/desc.png"
awk -v t="$(dark_share "$WORK/title.png")" 'BEGIN { exit !(t > 0.02) }' || fail "no title text"
awk -v t="$(dark_share "$WORK/desc.png")" 'BEGIN { exit !(t > 0.005) }' || fail "no description text"

crop "$WORK/open.png" "$PREVIEW" "$WORK/still.png"
rmse=$(rmse "$WORK/still.png" "$WORK/expected.png")
awk -v e="$rmse" 'BEGIN { exit !(e < 0.12) }' || fail "preview does not show the scene (RMSE $rmse)"
convert -size 243x180 xc:white "$WORK/white.png"
rmse_white=$(rmse "$WORK/still.png" "$WORK/white.png")
awk -v e="$rmse_white" 'BEGIN { exit !(e > 0.2) }' || fail "preview is blank"

# Escape and Enter press nothing.
xdotool key --window "$WID" Escape Return 2>/dev/null
sleep 0.3
kill -0 "$PID" 2>/dev/null || fail "Escape or Enter closed the dialog"

click "$AUTO_PREVIEW"
sleep 0.3
shot "$WORK/p1.png"
sleep 0.4
shot "$WORK/p2.png"
crop "$WORK/p1.png" "$PREVIEW" "$WORK/p1c.png"
crop "$WORK/p2.png" "$PREVIEW" "$WORK/p2c.png"
moved=$(differing_pixels "$WORK/p1c.png" "$WORK/p2c.png")
[ "${moved%%.*}" -gt 100 ] || fail "the preview does not move ($moved pixels changed)"
[ -d "$SCENE_DIR" ] || fail "no scene folder at $SCENE_DIR while the dialog is open"

[ ! -e "$INI" ] || fail "settings written before OK"
click "$OK_BUTTON"
wait_closed
[ -f "$INI" ] || fail "OK wrote no settings file"
for key in Speed=100 Stretch=1 Proportional=0 Sound=1 Music=1; do
  tr -d '\r' <"$INI" | grep -qx "$key" || { cat "$INI"; fail "settings lack $key"; }
done
[ ! -e "$SCENE_DIR" ] || fail "scene folder left behind: $SCENE_DIR"

# --- Second run: change something, Cancel --------------------------------------------------
before=$(md5sum <"$INI")
open_dialog /c:1234
click "$STRETCH"
click "$AUTO_PREVIEW"
click "$CANCEL_BUTTON"
wait_closed
[ "$(md5sum <"$INI")" = "$before" ] || fail "Cancel changed the settings file"
[ ! -e "$SCENE_DIR" ] || fail "scene folder left behind after Cancel"

# --- No argument opens the dialog too ---------------------------------------------------------
open_dialog
click "$CANCEL_BUTTON"
wait_closed
[ "$(md5sum <"$INI")" = "$before" ] || fail "the second Cancel changed the settings file"

echo "PASS"
