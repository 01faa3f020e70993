#!/usr/bin/env bash
# Quillmere Studio's File > Install as screen saver: with a scene folder open, the menu item
# installs the saver for the user as qzscene install does (the program under ~/.local, the
# line in ~/.xscreensaver), says so in a note, and leaves no built copy behind;
# qzscene uninstall then takes it away again.
source "$(dirname "$0")/common.bash"
command -v xdotool >/dev/null || fail "missing xdotool"
STUDIO=$BUILD/qzstudio
[ -x "$STUDIO" ] || fail "$STUDIO is missing"

cp -r "$BUILD/demo/scene" "$WORK/lake"
export HOME=$WORK/home
mkdir -p "$HOME"
printf 'programs:\t\\\n  maze -root \\n\\\n\n' >"$HOME/.xscreensaver"
cp "$HOME/.xscreensaver" "$WORK/xscreensaver.orig"
export TMPDIR=$WORK/tmp
mkdir -m 700 "$TMPDIR"

ERR=$WORK/studio.err
"$STUDIO" "$WORK/lake" 2>"$ERR" &
PID=$!
PIDS+=("$PID")
WID=""
find_window() {
  WID=$(xdotool search --onlyvisible --name ' - Quillmere Studio$' 2>/dev/null | head -n 1)
  [ -n "$WID" ]
}
wait_until 30 find_window || fail "no studio window"
# The editor's windows other than the main one that a window manager would manage.
note_up() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
    if [ "$w" != "$WID" ] && xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: no'; then
      NOTE=$w
      return 0
    fi
  done
  return 1
}

name=quillmere-lake-at-dusk-5c5581  # the title, then six hex digits of its hash
program=$HOME/.local/libexec/quillmere/$name
# The File menu opens as a window of its own; its item's key goes once it is up.
menu_up() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}
xdotool key --window "$WID" alt+f 2>/dev/null
wait_until 15 menu_up || fail "the File menu does not open"
xdotool key --window "$WID" i 2>/dev/null
installed() { [ -x "$program" ]; }
wait_until 60 installed || fail "the menu item installed nothing: $(cat "$ERR")"
wait_until 20 note_up || fail "no note after installing"
grep -q "^  \"Lake at Dusk\" $program -root" "$HOME/.xscreensaver" || fail "no line in ~/.xscreensaver: $(cat "$HOME/.xscreensaver")"
"$QZSCENE" info "$program" | grep -q '^title: Lake at Dusk$' || fail "the installed program carries no scene"
xdotool key --window "$NOTE" Return
note_gone() { ! note_up; }
wait_until 15 note_gone || fail "the note does not close"
xdotool key --window "$WID" ctrl+q
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "the editor ended with status $STATUS"
left=$(find "$TMPDIR" -mindepth 1)
[ -z "$left" ] || fail "built copies left behind: $left"

"$QZSCENE" uninstall "$name" 2>"$WORK/uninstall.err" || fail "qzscene uninstall failed: $(cat "$WORK/uninstall.err")"
cmp -s "$HOME/.xscreensaver" "$WORK/xscreensaver.orig" || fail "~/.xscreensaver is not as it was"
# FLTK keeps the editor's own preferences under ~/.fltk; nothing else may stay.
left=$(find "$HOME" -mindepth 1 -path "$HOME/.fltk" -prune -o -print)
[ "$left" = "$HOME/.xscreensaver" ] || fail "left in the home: $left"
echo PASS
