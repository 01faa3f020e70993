#!/usr/bin/env bash
# Without a D-Bus session bus (a bare X display, xsecurelock, a host that passes no bus
# address), with dbus-launch installed: the program starts no bus daemon or any other
# process, and instances started at the same instant each keep a scene folder of their own
# until they end. Every instance runs under a child subreaper, so that whatever it leaves,
# however orphaned, is seen.
source "$(dirname "$0")/common.bash"
SUBREAPER=${QM_SUBREAPER:-$BUILD/tests/e2e/qm_subreaper}
need_tools dbus-launch
unset DBUS_SESSION_BUS_ADDRESS
install_demo Lake.scr

# supervised NAME ARGS...: the program under the subreaper (started once $WORK/go exists);
# SPID names the subreaper, $WORK/NAME.pid will hold the program's id, ERR its stderr.
n=0
supervised() {
  local name=$1; shift
  n=$((n + 1))
  ERR=$WORK/$name.$n.err
  QUILLMERE_TIMING=1 "$SUBREAPER" --gate "$WORK/go" "$WORK/$name" "$@" >"$WORK/$n.pid" 2>"$ERR" &
  SPID=$!
  PIDS+=("$SPID")
}
program_pid() { cat "$WORK/$1.pid"; }

# ends_cleanly SUBREAPER_PID [STATUS]: the program ends on SIGTERM with STATUS (default 0)
# and leaves nothing (the subreaper's 99).
ends_cleanly() {
  wait_exit "$1" 20
  [ "$STATUS" -eq "${2:-0}" ] || fail "subreaper $1: status $STATUS (99: processes left behind)"
}

# 1. Each mode that shows something, ready when its frame or window is there: nothing of it
#    stays after SIGTERM (the message box for a bad handle ends with the error's status).
cp "$WORK/Lake.scr" "$WORK/Lake.exe"
shown_window() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
while IFS='|' read -r what ready status; do
  rm -f "$WORK/go"
  # shellcheck disable=SC2086
  supervised $what
  touch "$WORK/go"
  if [ "$ready" = frame ]; then
    wait_until 20 first_frame || fail "$what: no frame presented"
  else
    wait_until 20 shown_window "$ready" || fail "$what: no window named $ready"
  fi
  wait_until 5 test -s "$WORK/$n.pid" || fail "$what: no program id"
  kill -TERM "$(program_pid $n)"
  ends_cleanly "$SPID" "$status"
  grep -q '^left:' "$ERR" && fail "$what: processes left: $(grep '^left:' "$ERR")"
done <<'MODES'
Lake.scr /s|frame|0
Lake.exe|frame|0
Lake.scr /c|^Configuration$|0
Lake.scr /p 12ab|^Quillmere$|1
MODES

# 2. Two, then four host-managed instances at the same instant, each in a window of its own.
render_ref "$WORK/Lake.scr" 200 120
for count in 2 4; do
  rm -f "$WORK/go"
  wins=() spids=() errs=() helpers=() first=$((n + 1))
  for i in $(seq "$count"); do
    "$XHELPER" window 200 120 0 $((10 + (i - 1) * 220)) 20 >"$WORK/win$i" &
    PIDS+=($!) helpers+=($!)
    wait_until 10 test -s "$WORK/win$i" || fail "no test window"
    wins+=("$(cat "$WORK/win$i")")
    supervised Lake.scr -window-id "${wins[-1]}"
    spids+=("$SPID") errs+=("$ERR")
  done
  touch "$WORK/go"
  for err in "${errs[@]}"; do ERR=$err wait_until 30 first_frame || fail "$count at once: an instance presented no frame"; done

  # Each holds an open folder of its own, and every one of them is still there.
  held=()
  for i in $(seq "$first" "$n"); do
    pid=$(program_pid "$i")
    dir=$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 -lname "$SCENES/Lake.scr.*" -printf '%l\n' 2>/dev/null | head -n 1)
    [ -n "$dir" ] || fail "$count at once: instance $pid holds no scene folder"
    [ -d "$dir" ] || fail "$count at once: the folder of instance $pid is gone: $dir"
    held+=("$dir")
  done
  distinct=$(printf '%s\n' "${held[@]}" | sort -u | wc -l)
  [ "$distinct" -eq "$count" ] || fail "$count at once: $distinct scene folders for $count instances"
  folders=$(find "$SCENES" -mindepth 1 -maxdepth 1 -type d | wc -l)
  [ "$folders" -eq "$count" ] || fail "$count at once: $folders scene folders: $(ls "$SCENES")"

  for win in "${wins[@]}"; do
    import -window "$win" "$WORK/shot.png" || fail "no screenshot"
    diff=$(differing "$WORK/shot.png" "$REF")
    [ "$diff" -lt 4800 ] || fail "$count at once: window $win does not show the scene ($diff of 24000 pixels differ)"
  done

  for i in $(seq "$first" "$n"); do kill -TERM "$(program_pid "$i")"; done
  for spid in "${spids[@]}"; do ends_cleanly "$spid"; done
  for err in "${errs[@]}"; do grep -q '^left:' "$err" && fail "processes left: $(grep '^left:' "$err")"; done
  left=$(find "$SCENES" -mindepth 1 -maxdepth 1)
  [ -z "$left" ] || fail "$count at once: left behind: $left"
  kill "${helpers[@]}"
  rm -f "$WORK"/win*
done
echo PASS
