#!/usr/bin/env bash
# The scene as a live wallpaper under a window manager that honours desktop windows
# (openbox, on an X server of the test's own): --wallpaper shows the scene in a desktop window
# kept below an ordinary window, ignores keys and clicks, renders nothing while that window
# covers it and resumes when it is uncovered, and ends in order on SIGTERM; a second wallpaper
# on the display ends at once with the reason. --wallpaper=root draws into the root window,
# and likewise renders nothing while a window covers the screen.
source "$(dirname "$0")/common.bash"
need_tools openbox xmessage

start_xserver Xvfb -screen 0 1280x800x24 -nolisten tcp -noreset
export DISPLAY=$XDISP
start_openbox

install_demo Lake.scr
install_demo Lake.exe
render_ref "$WORK/Lake.scr" 1280 800

start Lake.scr --wallpaper
WP=$PID
WP_ERR=$ERR
wait_until 20 first_frame || fail "the wallpaper presented no frame"
win=$(xdotool search --name '^Lake at Dusk$' | head -n 1)
[ -n "$win" ] || fail "no wallpaper window"
xprop -id "$win" _NET_WM_WINDOW_TYPE | grep -q '_NET_WM_WINDOW_TYPE_DESKTOP' || fail "not a desktop window: $(xprop -id "$win")"
xprop -id "$win" _NET_WM_STATE | grep -q '_NET_WM_STATE_BELOW' || fail "not kept below"
xprop -id "$win" _NET_WM_DESKTOP | grep -q '4294967295' || fail "not on every workspace"
screen_shows_scene 102400
[ -d "$SCENES" ] && [ -z "$(ls "$SCENES" | grep -v '^Lake.scr\.')" ] || fail "the wallpaper did not unpack into a folder of its own: $(ls "$SCENES")"

# One wallpaper a display: a second one, of this saver or another, in a window or the root,
# ends at once with the reason and unpacks nothing, and the first plays on alone.
folders=$(ls "$SCENES")
for second in "Lake.scr --wallpaper" "Lake.exe --wallpaper=root"; do
  start $second
  wait_exit "$PID" 20
  [ "$STATUS" -ne 0 ] || fail "a second wallpaper ($second) ended with status 0"
  grep -q "^quillmere: a live wallpaper already runs on display $DISPLAY; end it first\$" "$ERR" ||
    fail "a second wallpaper ($second) did not say why it ended"
done
ERR=$WP_ERR
alive "$WP" || fail "the first wallpaper ended beside a second"
[ "$(xdotool search --name '^Lake at Dusk$' | wc -l)" -eq 1 ] || fail "more than one wallpaper window"
[ "$(ls "$SCENES")" = "$folders" ] || fail "a second wallpaper left scene folders: $(ls "$SCENES")"

# Keys and clicks go to the desktop as usual; it never closes on input.
xdotool mousemove 600 400 click 1 mousemove 100 100 key Escape key a 2>/dev/null
wait_until 2 bash -c "! kill -0 $WP 2>/dev/null"
alive "$WP" || fail "input closed the wallpaper"

# An ordinary window over all of it: the player, moved and sized to cover the screen.
start Lake.exe
PLAYER=$PID
ERR=$WP_ERR
player_window() { PW=$(xdotool search --name '^Lake at Dusk$' | grep -vx "$win" | head -n 1); [ -n "$PW" ]; }
wait_until 20 player_window || fail "no player window"
xdotool windowmove "$PW" 0 0 windowsize "$PW" 1280 800
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | awk '{ for (i = 5; i <= NF; i++) print $i }'; }
below() {
  local order
  order=$(stacking | while read -r id; do printf '%d\n' "$id"; done | tr '\n' ' ')
  WHY="stacking $order, wallpaper $win, player $PW"
  [[ " $order " == *" $win "*" $PW "* || " $order " == *" $win $PW "* ]]
}
wait_until 10 below || fail "the wallpaper is not below the player: $WHY"
hidden() { grep -q 'hidden from view after' "$WP_ERR"; }
wait_until 20 hidden || fail "the wallpaper went on rendering under a window that covers it"
covered_frames=$(sed -n 's/.*hidden from view after \([0-9]*\) frames.*/\1/p' "$WP_ERR" | tail -n 1)

# Uncovered again: it renders from where it stopped, having drawn nothing meanwhile.
xdotool windowminimize "$PW"
seen() { grep -q 'seen again after' "$WP_ERR"; }
wait_until 20 seen || fail "the wallpaper did not resume when uncovered"
seen_frames=$(sed -n 's/.*seen again after \([0-9]*\) frames.*/\1/p' "$WP_ERR" | tail -n 1)
[ "$seen_frames" = "$covered_frames" ] || fail "frames were presented while covered: $covered_frames then $seen_frames"
screen_shows_scene 102400
kill -TERM "$PLAYER"
wait_exit "$PLAYER" 10

kill -TERM "$WP"
wait_exit "$WP" 10
[ "$STATUS" -eq 0 ] || fail "the wallpaper ended with status $STATUS"
[ -z "$(ls "$SCENES" 2>/dev/null)" ] || fail "left behind: $(ls "$SCENES")"

# In the root window.
xsetroot -solid black
start Lake.scr --wallpaper=root
WP_ERR=$ERR
wait_until 20 first_frame || fail "the root wallpaper presented no frame"
screen_shows_scene 102400

# The root window is told nothing of what covers it: a window over the whole screen, placed by
# the window manager, stops its frames all the same, and they come again once it goes.
xmessage -geometry 1280x800+0+0 "over the root window" &
cover=$!
PIDS+=($cover)
wait_until 20 hidden || fail "the root wallpaper went on rendering under a window that covers the screen"
covered_frames=$(sed -n 's/.*hidden from view after \([0-9]*\) frames.*/\1/p' "$WP_ERR" | tail -n 1)
# No frame may come while it stays covered; only time shows that none does.
sleep 1.5
kill "$cover"
wait "$cover" 2>/dev/null
wait_until 20 seen || fail "the root wallpaper did not resume when uncovered"
seen_frames=$(sed -n 's/.*seen again after \([0-9]*\) frames.*/\1/p' "$WP_ERR" | tail -n 1)
[ "$seen_frames" = "$covered_frames" ] || fail "frames were presented while covered: $covered_frames then $seen_frames"
import -window root "$WORK/resumed.png" || fail "no screenshot"
root_moves() {
  import -window root "$WORK/moved.png" || return 1
  [ "$(compare -metric AE "$WORK/resumed.png" "$WORK/moved.png" null: 2>&1 | awk '{ printf "%d", $1 }')" -gt 0 ]
}
wait_until 15 root_moves || fail "the root wallpaper does not move again once uncovered"
# A window as large as the screen but shaped to a corner hides only that corner.
"$XHELPER" shaped 1280 800 >"$WORK/shaped" &
PIDS+=($!)
wait_until 10 test -s "$WORK/shaped" || fail "no shaped window"
import -window root "$WORK/resumed.png" || fail "no screenshot"
wait_until 15 root_moves || fail "the root wallpaper stopped under a window that hides only a corner of it"
[ "$(grep -c 'hidden from view after' "$WP_ERR")" -eq 1 ] || fail "the root wallpaper was taken as hidden by a window that hides only a corner"
kill -TERM "$PID"
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "the root wallpaper ended with status $STATUS"
[ -z "$(ls "$SCENES" 2>/dev/null)" ] || fail "left behind: $(ls "$SCENES")"
echo PASS
