#!/usr/bin/env bash
# A window handle that is no integer: the conversion error goes to stderr and to a message
# box titled "Quillmere"; closing the box ends the program. The preview always converts the
# handle; the password change does so once the system's MPR.DLL offers its entry, as Wine's does.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
for args in "/p 12ab" "-P x1" "/a 12ab"; do
  # shellcheck disable=SC2086
  start Lake.scr $args
  set -- $args
  text="'$(tr '[:lower:]' '[:upper:]' <<<"$2")' is not a valid integer value"
  wait_until 20 grep -qF "$text" "$ERR" || fail "$args: no message \"$text\""
  wait_until 10 has_window Quillmere || fail "$args: no message box"
  alive "$PID" || fail "$args: the program ended before its message box was closed"
  press_in "$(window_named Quillmere)" Return
  wait_exit "$PID" 15
  echo "$args: message shown, exit status $STATUS"
  case $args in
    /a*) [ "$STATUS" -eq 0 ] || fail "$args: exit status $STATUS" ;;
    *) [ "$STATUS" -eq 1 ] || fail "$args: exit status $STATUS" ;;
  esac
done
# A handle that converts: the system's entry is called (Wine's returns at once) and no
# message of ours waits for anybody: the program ends by itself, silently.
start Lake.scr /a 0
wait_exit "$PID" 20
[ "$STATUS" -eq 0 ] || fail "/a 0: exit status $STATUS"
[ ! -s "$ERR" ] || fail "/a 0 said something: $(cat "$ERR")"
echo PASS
