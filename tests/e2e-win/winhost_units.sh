#!/usr/bin/env bash
# The back end's own tests against real windows: presentation, input, the message loop and
# the system's display and session notices, the password change, the semaphore and the
# preview window (tests/e2e-win/winhost_test.cpp).
source "$(dirname "$0")/common.bash"
"$WINE_RUN" "$BUILD/tests/e2e-win/qm_winhost_test.exe" "$@" >"$WORK/units.out" 2>&1
status=$?
tail -n 3 "$WORK/units.out"
[ "$status" -eq 0 ] || { grep -E '^\[  FAILED|Failure|Expected|Which is' "$WORK/units.out" | head -40; fail "exit status $status"; }
echo PASS
