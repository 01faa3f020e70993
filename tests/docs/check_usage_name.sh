#!/bin/bash
# PROGRAM --help must open with "Usage: NAME ", NAME being the name it was run as: a scene's
# saver is installed under a name of its own, and that is what the user types.
# Usage: check_usage_name.sh PROGRAM
set -u
program=$(readlink -f "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ln -s "$program" "$dir/quillmere-lake"
ok=1
# The program by its path, and by a link of another name (taken from the folder it is in).
for run in "$program" "$dir/quillmere-lake"; do
  expected="Usage: $(basename "$run") "
  first=$(cd "$dir" && "$run" --help | head -n 1)
  if [ "${first#"$expected"}" = "$first" ]; then
    printf '%s --help begins %q, expected %q\n' "$run" "$first" "$expected"
    ok=0
  fi
done
# Run through PATH it has no folder in its name at all.
first=$(PATH=$dir:$PATH quillmere-lake --help | head -n 1)
if [ "${first#"Usage: quillmere-lake "}" = "$first" ]; then
  printf 'quillmere-lake --help through PATH begins %q\n' "$first"
  ok=0
fi
[ "$ok" -eq 1 ] && echo "--help names the program as it was run"
[ "$ok" -eq 1 ]
