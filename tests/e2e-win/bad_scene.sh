#!/usr/bin/env bash
# What bad input gets: the program without a scene, and a scene folder that cannot be made
# (a file where Quillmere's folder in the temporary folder belongs). Each is a black saver
# over the screen that says why on stderr, closes on a key with status 0, and leaves nothing
# behind. Where a person is there to read the reason, it is shown: the player says it in a
# message box, the configuration dialog in place of the scene's description (for the bare
# program, what it is and where scenes come from).
source "$(dirname "$0")/common.bash"

# covering WxH: a mapped window of that size lies at the screen's corner.
covering() { xwininfo -root -tree | grep -q " $1+0+0 "; }
# black: a screenshot is black all over (MEAN its mean).
black() {
  import -window root "$WORK/shot.png" || { MEAN="no screenshot"; return 1; }
  MEAN=$(convert "$WORK/shot.png" -format '%[fx:mean]' info:)
  above 0.01 "$MEAN"
}

# black_saver NAME REASON: $WORK/NAME /s shows a black screen, says REASON, closes cleanly.
black_saver() {
  start "$1" /s
  # The empty root is black too: the saver's own window must cover the screen.
  wait_until 30 covering "$(screen_size)" || fail "$1: no window over the screen"
  # What the screen showed before the saver may linger until the saver has painted.
  wait_until 15 black || fail "$1: the screen is not black (mean $MEAN)"
  wait_until 15 grep -q "$2" "$ERR" || { cat "$ERR"; fail "$1: stderr does not say \"$2\""; }
  grep "^quillmere:" "$ERR"
  xdotool key space
  wait_exit "$PID" 15
  [ "$STATUS" -eq 0 ] || fail "$1: exit status $STATUS"
  local left
  left=$(left_in_temp "${1}*"; left_in_temp 'sound*'; left_in_temp '*.qzp')
  [ -z "$left" ] || fail "$1: left in the temporary folder: $left"
}

cp "$BUILD/quillmere.exe" "$WORK/Bare.scr"
black_saver Bare.scr "no scene to show: the program carries no project"

REASON="No scene to show: the program carries no project"
# shows TITLE: the window titled TITLE shows REASON among its texts (read through Windows).
shows() { "$WINE_RUN" "$HELPER" texts "$1" 2>/dev/null | tr -d '\r' >"$WORK/texts.out" && grep -qxF "$REASON" "$WORK/texts.out"; }
cp "$BUILD/quillmere.exe" "$WORK/Bare.exe"
start Bare.exe
wait_until 30 shows Quillmere || fail "the player shows no box saying \"$REASON\": $(cat "$WORK/texts.out")"
grep -qF "$REASON" "$ERR" || fail "the player's stderr does not say it"
"$WINE_RUN" "$HELPER" press Quillmere OK || fail "the box has no OK button"
# Then the empty player window (of the saver's window class), which closes as any window does.
wait_until 30 "$WINE_RUN" "$HELPER" close QuillmereSaver || fail "no player window after the box"
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "the player's exit status is $STATUS"

# The dialog of the bare program says what it is and where scenes come from instead.
REASON="This is Quillmere without a scene."
start Bare.scr /c
wait_until 30 shows Configuration || fail "the dialog does not say \"$REASON\": $(cat "$WORK/texts.out")"
"$WINE_RUN" "$HELPER" press Configuration Cancel || fail "the dialog has no Cancel button"
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "the dialog's exit status is $STATUS"

install_demo Lake.scr
base=$(temp_folders | head -n 1)/Quillmere
if [ -e "$base" ]; then
  [ -d "$base" ] && [ -z "$(ls -A "$base")" ] || fail "$base is not an empty folder to begin with"
  rmdir "$base"
fi
# The file goes whatever happens, or every later test of the run would meet it.
trap 'rm -f "$base"; cleanup' EXIT
printf 'not a folder' >"$base"
black_saver Lake.scr "Quillmere is not a directory"
[ "$(cat "$base")" = "not a folder" ] || fail "the file in the folder's place was changed"
rm -f "$base"
echo PASS
