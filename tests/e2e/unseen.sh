#!/usr/bin/env bash
# Nothing is rendered while nobody can see the window: the player unmapped (as a window
# manager does when it is minimized) or covered by another window, the saver covered. Both
# take up again when seen, with no frame in between.
source "$(dirname "$0")/common.bash"

# Covers are as large as the screen, whatever its size.
COVER=$(screen_size | tr x ' ')

# frames_at WHAT: the frame count printed with the last "WHAT after N frames" line.
frames_at() { grep "$1 after" "$ERR" | tail -n 1 | sed -E 's/.* after ([0-9]+) frames.*/\1/'; }
count() { grep -c "$1 after" "$ERR"; }
more_than() { [ "$(count "$1")" -gt "$2" ]; }

# hide_and_show HIDE SHOW: runs HIDE, checks that no frame comes while hidden, runs SHOW and
# checks that frames come again.
hide_and_show() {
  local before; before=$(count "hidden from view")
  eval "$1"
  wait_until 10 more_than "hidden from view" "$before" || fail "not noticed as hidden ($1)"
  local hidden; hidden=$(frames_at "hidden from view")
  # No frame may come while the window stays hidden; only time shows that none does.
  sleep 1.5
  before=$(count "seen again")
  eval "$2"
  wait_until 10 more_than "seen again" "$before" || fail "not noticed as seen again ($2)"
  local seen; seen=$(frames_at "seen again")
  [ "$seen" -eq "$hidden" ] || fail "$((seen - hidden)) frames rendered while hidden ($1)"
  # Counts are printed only at a change: covering the window briefly tells whether frames
  # came since; the probe covers it again until they have.
  SEEN=$seen
  wait_until 20 frames_since_seen || fail "no frames after being seen again ($2)"
}

# frames_since_seen: covers the window with a probe and uncovers it again; true when the count
# printed then is above SEEN.
frames_since_seen() {
  local before; before=$(count "hidden from view")
  "$XHELPER" window $COVER 0 0 0 >"$WORK/probe" &
  local probe=$!
  wait_until 10 more_than "hidden from view" "$before" || { kill $probe; wait $probe 2>/dev/null; fail "the probe was not noticed"; }
  before=$(count "seen again")
  kill $probe; wait $probe 2>/dev/null
  wait_until 10 more_than "seen again" "$before" || fail "not seen again after the probe"
  [ "$(frames_at "seen again")" -gt "$SEEN" ]
}

install_demo Lake.exe
start Lake.exe
wait_until 20 first_frame || fail "no frame presented"
win=$(xdotool search --name '^Lake at Dusk$' | head -n 1)
hide_and_show "xdotool windowunmap $win" "xdotool windowmap $win"
hide_and_show '"$XHELPER" window $COVER 0 0 0 >"$WORK/cover" & cover=$!; PIDS+=($cover)' 'kill $cover; wait $cover 2>/dev/null'
alive "$PID" || fail "the player ended"
"$XHELPER" close "$win"
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "player exit status $STATUS"

install_demo Lake.scr
start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented by the saver"
hide_and_show '"$XHELPER" window $COVER 0 0 0 >"$WORK/cover" & cover=$!; PIDS+=($cover)' 'kill $cover; wait $cover 2>/dev/null'
kill -TERM "$PID"
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "saver exit status $STATUS"
echo PASS
