#!/usr/bin/env bash
# The configuration dialog of the Windows program, under Wine and Xvfb. `Lake.scr /c` opens it
# with the scene's title, description and picture, laid out pixel for pixel; Escape and Enter
# press nothing; "Auto Preview" animates the picture; the keyboard walks the controls in tab
# order; OK writes the five settings; Cancel, the close button and a refused write leave the
# settings file byte for byte; the scene folder is removed each time, also when the session
# ends under the dialog.
#
#   tests/e2e-win/config_dialog.sh WIN_BUILD [SHOT.png]
#
# WIN_BUILD is the Windows build folder (scripts/build-windows): its demo/Lake.scr and
# qzscene.exe are used, and tests/e2e-win/qm_dialog_driver.exe when it is there (a repaint of
# part of the preview, and a dialog with an owner window). SHOT receives a picture of the
# dialog (docs/dialog-windows.png).
# Environment: QM_DIALOG_PROGRAM (a program carrying the demo scene, instead of demo/Lake.scr);
# QM_DIALOG_DRIVER (the driver program); QM_DIALOG_VIA_DRIVER=1 opens every dialog through the
# driver rather than the program's /c, to test the dialog before the program has it;
# QM_DIALOG_WINEPREFIX (default WIN_BUILD/wine-config-dialog): the test ends the session in it,
# so it must be a prefix of this test's own.
# Without a display it runs itself under xvfb-run. Prints PASS, or FAIL and the reason.
set -u

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
for t in xdotool xprop xwininfo import convert compare winepath md5sum; do
  command -v "$t" >/dev/null || { echo "FAIL: missing $t"; exit 1; }
done

[ $# -ge 1 ] || { echo "usage: $0 WIN_BUILD [SHOT.png]"; exit 2; }
BUILD=$(cd "$1" && pwd)
SHOT=${2:-}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WINE_RUN=$ROOT/scripts/wine-run
PROGRAM=${QM_DIALOG_PROGRAM:-$BUILD/demo/Lake.scr}
DRIVER=${QM_DIALOG_DRIVER:-$BUILD/tests/e2e-win/qm_dialog_driver.exe}
VIA_DRIVER=${QM_DIALOG_VIA_DRIVER:-0}
QZSCENE=$BUILD/qzscene.exe
[ -f "$PROGRAM" ] || { echo "FAIL: $PROGRAM is missing"; exit 1; }
[ -f "$QZSCENE" ] || { echo "FAIL: $QZSCENE is missing"; exit 1; }
[ -f "$DRIVER" ] || DRIVER=""
if [ "$VIA_DRIVER" = 1 ] && [ -z "$DRIVER" ]; then echo "FAIL: QM_DIALOG_VIA_DRIVER=1 without a driver"; exit 1; fi

export QM_WINEPREFIX=${QM_DIALOG_WINEPREFIX:-$BUILD/wine-config-dialog}
export WINEPREFIX=$QM_WINEPREFIX WINEDEBUG=-all
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  "$WINE_RUN" --stop
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in "$WORK"/*.err; do [ -s "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

"$WINE_RUN" --start || fail "cannot start Wine"
# Wine's own Tahoma (Debian's fonts-wine) in place of a wider stand-in, so that captions fit
# as they do on Windows; and Wine's caption buttons need its Marlett.
if [ -f /usr/share/wine/fonts/tahoma.ttf ] && [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/tahoma.ttf" ]; then
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi
# Without a window manager a window has no frame to click; programs of this name get one
# drawn by Wine itself (the X window is then the whole window, frame included).
FRAMED_APP=Framed.scr
[ "$VIA_DRIVER" = 1 ] && FRAMED_APP=framed_driver.exe
"$WINE_RUN" reg add "HKCU\\Software\\Wine\\AppDefaults\\$FRAMED_APP\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1 \
  || fail "cannot set up the framed program"
TEMP_WIN=$("$WINE_RUN" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
SCENES=$(winepath -u "$TEMP_WIN" 2>/dev/null)/Quillmere
[ -n "$TEMP_WIN" ] || fail "cannot find Wine's temporary folder"
# Left by an earlier run that was killed.
rm -rf "$SCENES/Lake.scr" "$SCENES/Framed.scr"

cp "$PROGRAM" "$WORK/Lake.scr"
INI=$WORK/Lake.ini
SCENE_DIR=$SCENES/Lake.scr

# ---- Helpers --------------------------------------------------------------------------------

source "$ROOT/tests/e2e/shared.bash"
gone() { ! alive "$1"; }

# start NAME ARGS...: runs $WORK/NAME ARGS (or the driver on $WORK/NAME) in the background.
start() {
  local name=$1; shift
  ERR=$WORK/$name.$RANDOM.err
  OUT=${ERR%.err}.out
  if [ "$VIA_DRIVER" = 1 ]; then
    local driver=$WORK/qm_dialog_driver.exe
    [ "$name" = Framed.scr ] && driver=$WORK/$FRAMED_APP
    cp -n "$DRIVER" "$driver"
    "$WINE_RUN" "$driver" "$WORK/$name" >"$OUT" 2>"$ERR" &
  else
    "$WINE_RUN" "$WORK/$name" "$@" >"$OUT" 2>"$ERR" &
  fi
  PID=$!
  PIDS+=("$PID")
}

find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
dialog_found() { WID=$(find_window '^Configuration$'); [ -n "$WID" ]; }

# open_dialog NAME ARGS...: WID, and OX/OY, where the client area starts in the X window.
open_dialog() {
  local name=$1
  start "$@"
  WID=""
  wait_until 30 dialog_found || fail "no window named Configuration ($name $*)"
  # The form fills the dialog once it is on the screen: the scene folder appears then.
  wait_until 15 test -d "$SCENES/$name" || fail "no scene folder while the dialog of $name is open"
  read -r WIDTH HEIGHT < <(xwininfo -id "$WID" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  OX=$(((WIDTH - 397) / 2))
  OY=$((HEIGHT - 322 - OX))
  # The dialog takes clicks once it has drawn its controls.
  wait_until 15 titled || fail "the dialog of $name shows no title"
}
# titled: the dialog has drawn the scene's title.
titled() {
  shot "$WORK/drawn.png"
  crop "$WORK/drawn.png" "$TITLE" "$WORK/drawn-title.png"
  above "$(dark_share "$WORK/drawn-title.png")" 0.02
}

# Input reaches the dialog in the order it is made, so a click or a key needs no wait of its
# own; what it brings about is waited for where it matters.
click() {
  # shellcheck disable=SC2086
  set -- $1
  xdotool mousemove --window "$WID" $((OX + $1)) $((OY + $2)) click 1
}
keys() {
  xdotool windowfocus --sync "$WID" 2>/dev/null
  xdotool key --delay 120 "$@"
}

# closed [any]: the dialog's process has ended (with status 0 unless "any") and its scene
# folder is gone.
closed() {
  wait_until 15 gone "$PID" || fail "the dialog's process still runs"
  local status=0
  wait "$PID" || status=$?
  [ "${1:-}" = any ] || [ "$status" -eq 0 ] || fail "exit status $status"
  [ -z "$(find_window '^Configuration$')" ] || fail "the dialog outlived its process"
  [ ! -e "$SCENE_DIR" ] || fail "scene folder left behind: $(find "$SCENE_DIR" | tr '\n' ' ')"
}

shot() { import -window "$WID" "$1"; }
# crop FILE WxH+X+Y OUT: a part of the client area.
crop() {
  local g=$2 x y
  x=${g#*+}; y=${x#*+}; x=${x%%+*}
  convert "$1" -crop "${g%%+*}+$((OX + x))+$((OY + y))" +repage "$3"
}
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
differing() { { compare -metric AE "$1" "$2" null: 2>&1 || true; } | awk '{print int($1)}'; }
settings() { tr -d '\r' <"$INI" | grep -v '^$' | sort | tr '\n' ' '; }

# ---- The still picture the preview should show -----------------------------------------------
# The scene's first frame scaled over the preview as the form scales it; it differs from the
# stretched background only where the water moves.
cp "$PROGRAM" "$WORK/Render.scr"
render() { "$WINE_RUN" "$QZSCENE" render "$WORK/Render.scr" --frames 1 --frame-ms 0 --out "$WORK/render" >/dev/null; }
# Again after a failure, for a while: a Wine just started has been seen to fail its first program.
wait_until 30 render 2>"$WORK/render.err" || fail "qzscene render failed"
convert "$WORK/render/frame-0000.png" -sample '243x180!' "$WORK/expected.png"

# ---- First run (/c): look, repaint, preview, then the keyboard and OK ------------------------
open_dialog Lake.scr /c
if [ "$OX" -ne 0 ] || [ "$WIDTH" -ne 397 ] || [ "$HEIGHT" -ne 322 ]; then fail "client size ${WIDTH}x${HEIGHT}"; fi

# The scene as the dialog shows it, taken once it is all there; then its frames pixel for pixel.
dialog_shows_scene "$WORK/open.png"
# name X Y colour: the panels' frames, shadows and separators at their pixels.
while read -r name x y want; do
  got=$(pixel "$WORK/open.png" "$x" "$y")
  [ "$got" = "$want" ] || fail "$name at $x,$y is $got, not $want"
done <<'EOF'
dialog_face 2 2 240,240,240
panel1_face 9 11 240,240,240
panel4_border 17 18 192,192,192
panel4_fill 18 19 248,248,248
panel4_fill_right 270 100 248,248,248
panel4_border_right 275 100 192,192,192
shadow1_right 276 100 208,208,208
shadow2_right 277 100 224,224,224
shadow1_bottom 100 213 208,208,208
shadow2_bottom 100 214 224,224,224
beyond_shadow 278 100 240,240,240
title_frame_left 17 225 208,208,208
title_frame_right 275 225 208,208,208
title_frame_top 100 221 208,208,208
title_inside 274 225 255,255,255
desc_frame_top 100 242 208,208,208
desc_frame_bottom 100 306 208,208,208
desc_inside 270 300 255,255,255
panel3_frame 289 19 208,208,208
panel3_frame_bottom 340 208 208,208,208
panel3_inside 290 20 255,255,255
separator 300 177 208,208,208
below_separator 300 178 255,255,255
beside_panel3 388 100 240,240,240
EOF

if [ -n "$DRIVER" ]; then
  # A repaint of a band that is not centred on the picture: its rows must be the band's own.
  "$WINE_RUN" "$DRIVER" --invalidate-preview 10 20 120 60 >/dev/null 2>"$WORK/invalidate.err" \
    || fail "cannot ask for a repaint of the preview"
  shot "$WORK/repainted.png"
  crop "$WORK/repainted.png" "$PREVIEW" "$WORK/repainted-preview.png"
  n=$(differing "$WORK/still.png" "$WORK/repainted-preview.png")
  [ "$n" -eq 0 ] || fail "repainting part of the preview changed $n pixels"
else
  echo "note: no qm_dialog_driver.exe; the partial repaint and the owner window are not tested"
fi

# Escape and Enter, then Auto Preview: once the preview moves, the dialog has taken the keys
# too, and must still be open.
keys Escape Return
click "$AUTO_PREVIEW"
wait_until 15 preview_moves || {
  alive "$PID" || fail "Escape or Enter closed the dialog"
  fail "the preview does not move ($MOVED pixels changed)"
}
alive "$PID" || fail "Escape or Enter closed the dialog"
[ -n "$(find_window '^Configuration$')" ] || fail "Escape or Enter closed the dialog"
e=$(rmse "$WORK/p2c.png" "$WORK/expected.png")
above 0.2 "$e" || fail "the preview frames do not show the scene (RMSE $e)"

# A click on the picture gives the scene panel the focus; from there Tab walks Stretch, Auto
# Preview, Sound, Proportional, the slider, Music, OK. Space ticks, and presses OK; the arrows
# move the slider and nothing else. Ticking Proportional hands the focus back to the panel.
click "$PREVIEW_AREA"
[ ! -e "$INI" ] || fail "settings written before OK"
keys Tab Tab Tab Down space Tab space Tab Tab Tab Tab Tab Right Right Tab space Tab space
wait_until 15 gone "$PID" || fail "the keys did not walk the controls in tab order to OK: the dialog is still open"
closed
[ -f "$INI" ] || fail "OK wrote no settings file"
[ "$(tr -d '\r' <"$INI" | head -n 1)" = "[Config]" ] || fail "no [Config] section: $(cat "$INI")"
want="Music=0 Proportional=1 Sound=0 Speed=140 Stretch=1 [Config] "
[ "$(settings)" = "$want" ] || fail "the keyboard run wrote: $(settings)"

# ---- Second run (the host's /c:HANDLE, no such window): the mouse, then OK -------------------
# Unticking Stretch greys Proportional out, so the click on it changes nothing; Reset brings
# the slider back to 100 %.
open_dialog Lake.scr /c:1234
click "$STRETCH"
click "$PROPORTIONAL"
click "$SOUND"
click "$RESET"
click "$OK_BUTTON"
closed
want="Music=0 Proportional=1 Sound=1 Speed=100 Stretch=0 [Config] "
[ "$(settings)" = "$want" ] || fail "the mouse run wrote: $(settings)"
before=$(md5sum <"$INI")

# ---- Third run (no argument): change things, preview, Cancel ---------------------------------
open_dialog Lake.scr
click "$STRETCH"
click "$AUTO_PREVIEW"
click "$CANCEL_BUTTON"
closed
[ "$(md5sum <"$INI")" = "$before" ] || fail "Cancel changed the settings file"

# ---- Fourth run: the close button of a framed window ------------------------------------------
cp "$PROGRAM" "$WORK/Framed.scr"
SCENE_DIR=$SCENES/Framed.scr
if [ -n "$SHOT" ]; then
  # The picture for the documentation: the dialog as a new user first sees it, the pointer
  # away from every control before the dialog comes.
  xdotool mousemove 0 0
  open_dialog Framed.scr /c
  shot "$SHOT" || fail "cannot save $SHOT"
  click "$CANCEL_BUTTON"
  closed
  [ ! -e "$WORK/Framed.ini" ] || fail "Cancel wrote a settings file"
fi
cp "$INI" "$WORK/Framed.ini"
open_dialog Framed.scr /c
if [ "$OX" -le 0 ] || [ "$OY" -le "$OX" ]; then fail "the framed dialog has no frame (${WIDTH}x${HEIGHT})"; fi
click "$STRETCH"
click "$AUTO_PREVIEW"
xdotool mousemove --window "$WID" $((WIDTH - OX - 11)) $((OX + (OY - OX) / 2)) click 1
closed
[ "$(md5sum <"$WORK/Framed.ini")" = "$before" ] || fail "the close button changed the settings file"
SCENE_DIR=$SCENES/Lake.scr

# ---- Fifth run: a settings file that may not be written ---------------------------------------
# OK reports the refusal in a message box titled with the program's name; the dialog stays
# open and Cancel then closes it.
chmod a-w "$INI"
open_dialog Lake.scr /c
click "$OK_BUTTON"
box_open() { BOX=$(find_window '^Lake$'); [ -n "$BOX" ]; }
wait_until 10 box_open || fail "no message box after a refused write"
grep -q "Unable to write to .*Lake.ini" "$ERR" || fail "the refusal is not reported"
xdotool windowfocus --sync "$BOX" 2>/dev/null
xdotool key Return
box_closed() { [ -z "$(find_window '^Lake$')" ]; }
wait_until 10 box_closed || fail "the message box does not close"
[ -n "$(find_window '^Configuration$')" ] || fail "the dialog closed after a refused write"
click "$CANCEL_BUTTON"
closed
chmod u+w "$INI"
[ "$(md5sum <"$INI")" = "$before" ] || fail "a refused write changed the settings file"

# ---- Sixth run (driver): a dialog owned by another window --------------------------------------
if [ -n "$DRIVER" ]; then
  ERR=$WORK/owner.err
  "$WINE_RUN" "$DRIVER" --owner "$WORK/Lake.scr" >"$WORK/owner.out" 2>"$ERR" &
  PID=$!
  PIDS+=("$PID")
  wait_until 30 dialog_found || fail "no dialog with an owner"
  wait_until 10 test -d "$SCENE_DIR" || fail "no scene folder for the owned dialog"
  OWNER=$(find_window '^Dialog owner$')
  [ -n "$OWNER" ] || fail "no owner window"
  transient=$(xprop -id "$WID" WM_TRANSIENT_FOR | awk '{print $NF}')
  [ "$((transient))" -eq "$OWNER" ] || fail "the dialog is not owned by its owner ($transient, $OWNER)"
  OX=0 OY=0
  click "$CANCEL_BUTTON"
  closed
  [ "$(md5sum <"$INI")" = "$before" ] || fail "the owned dialog changed the settings file"
fi

# ---- Last run: the session ends under the dialog, its preview running ---------------------------
open_dialog Lake.scr /c
click "$AUTO_PREVIEW"
wait_until 15 preview_moves || fail "the preview does not move ($MOVED pixels changed)"
"$WINE_RUN" wineboot --end-session >/dev/null 2>&1
closed any
[ "$(md5sum <"$INI")" = "$before" ] || fail "the end of the session changed the settings file"

echo "PASS"
