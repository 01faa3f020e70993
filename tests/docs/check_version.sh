#!/bin/bash
# PROGRAM --version must print exactly one line, "NAME VERSION", on stdout, nothing on
# stderr, and exit 0.
# Usage: check_version.sh PROGRAM NAME VERSION
set -u
program=$1
expected="$2 $3"
err=$(mktemp)
trap 'rm -f "$err"' EXIT
# The trailing "x" keeps the output's own line ends from being stripped.
out=$("$program" --version 2>"$err"; status=$?; echo x; exit $status)
status=$?
out=${out%x}
ok=1
if [ "$status" -ne 0 ]; then
  echo "$program --version exited with $status"
  ok=0
fi
if [ "$out" != "$expected"$'\n' ]; then
  printf '%s --version printed %q, expected %q\n' "$program" "$out" "$expected"$'\n'
  ok=0
fi
if [ -s "$err" ]; then
  echo "$program --version wrote to stderr:"
  cat "$err"
  ok=0
fi
[ "$ok" -eq 1 ] && echo "$program --version: $expected"
[ "$ok" -eq 1 ]
