#!/usr/bin/env bash
# Under the real xsecurelock (on a Xephyr screen nested in the test's display), the saver
# named as its saver module: xsecurelock runs the module with -root, once per monitor, in a
# window of its own that it names in XSCREENSAVER_WINDOW. The instance shows the scene in that
# window, from a scene folder of its own and without the single-instance lock; when the lock
# goes, the instance goes, and nothing is left behind.
# The locker runs under a child subreaper, so that any process an instance leaves is seen;
# xsecurelock signals its savers and ends without waiting for them, so they get a moment to end.
source "$(dirname "$0")/common.bash"
SUBREAPER=${QM_SUBREAPER:-$BUILD/tests/e2e/qm_subreaper}
unset DBUS_SESSION_BUS_ADDRESS
need_tools xsecurelock

home=$WORK/home
mkdir -p "$home"
saver=$home/Lake.scr
cp "$DEMO" "$saver"
printf '[Config]\r\nMusic=0\r\n' >"$home/Lake.ini"

start_xserver Xephyr -screen 640x480 -nolisten tcp -noreset
NESTED=$XDISP
# The compositor's overlay window would keep the screenshots below from seeing the monitors.
env DISPLAY="$NESTED" HOME="$home" SDL_AUDIODRIVER=dummy QUILLMERE_TIMING=1 XSECURELOCK_SAVER="$saver" \
  XSECURELOCK_NO_COMPOSITE=1 "$SUBREAPER" --grace 10 xsecurelock >/dev/null 2>"$WORK/locker.err" &
PIDS+=($!)
reaper=$!

instances() { pgrep -f "^$saver" | sort -n | tr '\n' ' '; }
one_instance() { [ "$(instances | wc -w)" -eq 1 ]; }
wait_until 20 one_instance || fail "expected one instance, found: $(instances)"
first=$(instances)
tr '\0' '\n' <"/proc/${first% }/environ" | grep -q '^XSCREENSAVER_WINDOW=' \
  || fail "the instance was not given the locker's window"
frame() { grep -q 'first frame presented' "$WORK/locker.err"; }
wait_until 30 frame || fail "the instance presented no frame"
[ "$(instances)" = "$first" ] || fail "the instance did not keep running: $first then $(instances)"
folders=$(find "$SCENES" -mindepth 1 -maxdepth 1 -type d -name 'Lake.scr.*' | wc -l)
[ "$folders" -eq 1 ] || fail "expected a scene folder of the instance's own, found $folders"

render_ref "$saver" 640 480
wait_until 20 root_shows_ref "$NESTED" 640 480 || fail "$WHY"

# The lock ending (here by its signal, as a password would) ends the instances.
locker=$(pgrep -P "$reaper" -x xsecurelock)
[ -n "$locker" ] || fail "xsecurelock is not running"
kill -TERM "$locker"
no_instances() { [ -z "$(instances)" ]; }
wait_until 10 no_instances || fail "the instance is left after the lock went: $(instances)"
wait_exit "$reaper" 10
left=$(find "$SCENES" -mindepth 1 -maxdepth 1 2>/dev/null)
[ -z "$left" ] || fail "left behind: $left"
grep '^left:' "$WORK/locker.err" && fail "processes left behind"
echo PASS
