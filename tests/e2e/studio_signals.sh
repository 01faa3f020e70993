#!/usr/bin/env bash
# Quillmere Studio ends in order on SIGTERM, SIGINT and SIGHUP, asking nothing: the unpacked
# copy of the saver it opened goes with it. A copy left by an editor that was killed outright
# is removed when the next one starts, while a running editor's copy is left alone.
source "$(dirname "$0")/common.bash"
STUDIO=$BUILD/qzstudio
[ -x "$STUDIO" ] || fail "no qzstudio at $STUDIO"
install_demo Lake.scr
export TMPDIR=$WORK/tmp
mkdir -m 700 "$TMPDIR"

copies() { find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'qzscene-*' | sort; }
shown() { xdotool search --onlyvisible --name '^Lake\.scr - ' >/dev/null 2>&1; }
# The copy that editor PID holds open.
copy_of() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 -lname "$TMPDIR/qzscene-*" -printf '%l\n' 2>/dev/null | head -n 1; }
holds_copy() { [ -n "$(copy_of "$1")" ]; }
# studio: an editor on the demo saver, once it shows the saver and holds its unpacked copy.
studio() {
  "$STUDIO" "$WORK/Lake.scr" >"$WORK/studio.out" 2>"$WORK/studio.err" &
  PID=$!
  PIDS+=("$PID")
  wait_until 30 holds_copy "$PID" || fail "the editor unpacked nothing"
  wait_until 30 shown || fail "the editor shows no window for the saver"
}

for signal in TERM INT HUP; do
  studio
  kill -"$signal" "$PID"
  wait_until 15 bash -c "! kill -0 $PID 2>/dev/null" || fail "SIG$signal: the editor still runs"
  wait_exit "$PID" 1
  [ "$STATUS" -eq 0 ] || fail "SIG$signal: exit status $STATUS"
  [ -z "$(copies)" ] || fail "SIG$signal: left behind: $(copies)"
done

# Killed outright, an editor leaves its copy; the next one removes it, and keeps its own.
studio
first=$PID
kept=$(dirname "$(copy_of "$first")")
kill -KILL "$first"
wait "$first" 2>/dev/null
studio
second=$PID
gone_copy() { [ ! -e "$kept" ]; }
wait_until 10 gone_copy || fail "the copy of a killed editor was not removed: $kept"
[ "$(copies | wc -l)" -eq 1 ] || fail "the running editor's copy went too"
# A third editor leaves the second one's copy alone.
own=$(dirname "$(copy_of "$second")")
studio
third=$PID
[ -d "$own" ] || fail "a starting editor removed a running one's copy"
[ "$(copies | wc -l)" -eq 2 ] || fail "expected the copies of two running editors: $(copies)"
for p in "$second" "$third"; do
  kill -TERM "$p"
  wait_exit "$p" 15
done
[ -z "$(copies)" ] || fail "left behind: $(copies)"
echo PASS
