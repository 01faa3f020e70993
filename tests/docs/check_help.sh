#!/bin/bash
# Fails when the manual page leaves out something the program's --help names: a command word
# (the first word of an indented line, as "build"), an option ("-o", "--frame-ms", "-root"), a
# mode ("/s") or an environment variable ("$XSCREENSAVER_WINDOW", "QUILLMERE_TIMING=1").
# Usage: check_help.sh PROGRAM PAGE
set -u
program=$1
page=$2
name=$(basename "$program")

if ! help=$("$program" --help); then
  echo "$program --help failed"
  exit 1
fi
if [ ! -r "$page" ]; then
  echo "cannot read $page"
  exit 1
fi

# The page's words as a reader sees them: comments dropped, font changes removed, "\-" a
# plain hyphen-minus, "\&" gone.
text=$(sed -e '/^\.\\"/d' -e 's/\\f[BIRP]//g' -e 's/\\f([A-Z][A-Z]//g' -e 's/\\-/-/g' -e 's/\\&//g' "$page")

items=()
while read -r word; do
  [ -n "$word" ] && items+=("$name $word")
done < <(grep -oP '^ +\K[a-z][a-z-]*(?= )' <<<"$help")
while read -r word; do
  [ -n "$word" ] && items+=("$word")
done < <(grep -oP '(?<![\w/-])(--?[a-z][a-z0-9-]*|/[a-z])(?![\w-])' <<<"$help" | sort -u)
while read -r word; do
  [ -n "$word" ] && items+=("$word")
done < <(grep -oP '\$\K[A-Z][A-Z0-9_]+|[A-Z][A-Z0-9_]*_[A-Z0-9_]*(?==)' <<<"$help" | sort -u)

if [ ${#items[@]} -eq 0 ]; then
  echo "found nothing to check in the output of $program --help"
  exit 1
fi

missing=0
for item in "${items[@]}"; do
  # Whole words only: "-root" is not documented by "--root", nor "--frame" by "--frame-ms".
  if ! grep -qP "(?<![\\w-])\\Q${item}\\E(?![\\w-])" <<<"$text"; then
    echo "undocumented in $page: $item"
    missing=$((missing + 1))
  fi
done
echo "checked ${#items[@]} items of $name --help against $page; $missing missing"
[ "$missing" -eq 0 ]
