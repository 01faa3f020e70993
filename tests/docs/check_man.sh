#!/bin/sh
# Formats a manual page the way man shows it and fails on any warning the formatter prints.
# man is installed by the set-up scripts: without it the check fails.
page=$1
if ! command -v man >/dev/null 2>&1; then
  echo "man is not installed (the set-up scripts install man-db)"
  exit 1
fi
if [ ! -r "$page" ]; then
  echo "cannot read $page"
  exit 1
fi
# A fixed locale and width: the result must not depend on who runs the test.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
status=$?
if [ -n "$warnings" ]; then
  echo "$page: man printed warnings:"
  printf '%s\n' "$warnings"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "$page: man failed with status $status"
  exit 1
fi
echo "$page: no warnings"
