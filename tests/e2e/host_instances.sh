#!/usr/bin/env bash
# XScreenSaver runs one instance of a hack per monitor: two instances of the same program
# draw into two windows at once, each from a scene folder of its own, and each leaves nothing
# behind after SIGTERM.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
"$XHELPER" window 320 180 0 20 20 >"$WORK/win1" &
PIDS+=($!)
"$XHELPER" window 320 180 0 400 20 >"$WORK/win2" &
PIDS+=($!)
wait_until 15 test -s "$WORK/win1" || fail "no test window"
wait_until 15 test -s "$WORK/win2" || fail "no test window"
win1=$(cat "$WORK/win1")
win2=$(cat "$WORK/win2")

start Lake.scr -window-id "$win1"
pid1=$PID err1=$ERR
XSCREENSAVER_WINDOW=$(printf '0x%x' "$win2") start Lake.scr -root
pid2=$PID err2=$ERR
ERR=$err1 wait_until 20 first_frame || fail "the first instance presented no frame"
ERR=$err2 wait_until 20 first_frame || fail "the second instance presented no frame"
alive "$pid1" && alive "$pid2" || fail "an instance ended"

render_ref "$WORK/Lake.scr" 320 180
for win in "$win1" "$win2"; do window_shows_scene "$win" 11520; done

folders=$(find "$SCENES" -mindepth 1 -maxdepth 1 -type d -name 'Lake.scr.*' | wc -l)
[ "$folders" -eq 2 ] || fail "expected two scene folders of their own, found: $(ls -a "$SCENES")"

# A third instance's start-up clears stale folders but must leave the running ones alone.
mkdir -m 700 "$SCENES/Lake.scr.killed"
start Lake.scr -window-id "$win1"
pid3=$PID
ERR=$ERR wait_until 20 first_frame || fail "the third instance presented no frame"
[ ! -e "$SCENES/Lake.scr.killed" ] || fail "the folder of a dead process was kept"
kill -TERM "$pid3"
wait_exit "$pid3" 10
for pid in "$pid1" "$pid2"; do alive "$pid" || fail "instance $pid ended when another started"; done
folders=$(find "$SCENES" -mindepth 1 -maxdepth 1 -type d | wc -l)
[ "$folders" -eq 2 ] || fail "the running instances' folders were touched: $(ls -a "$SCENES")"

for pid in "$pid1" "$pid2"; do
  kill -TERM "$pid"
  wait_exit "$pid" 10; status=$STATUS
  [ "$status" -eq 0 ] || fail "instance $pid: exit status $status"
done
left=$(find "$SCENES" -mindepth 1 -maxdepth 1 -type d)
[ -z "$left" ] || fail "scene folders left behind: $left"
[ -z "$(program_processes Lake.scr)" ] || fail "processes left: $(program_processes Lake.scr)"
echo PASS
