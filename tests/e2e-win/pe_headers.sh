#!/usr/bin/env bash
# The headers of every program shipped for Windows, as the system's loader reads them: built
# for Windows 7 (6.1) and later, Terminal-Server-aware, relocatable to a random high address
# with data never executable, and without the symbols that would double the download. The
# demo's saver and player show that a scene attached by the scene tool keeps all of it.
source "$(dirname "$0")/common.bash"
PROGRAMS=(quillmere.exe qzscene.exe demo/Lake.scr demo/Lake.exe)

# field NAME: the value objdump gives the header field NAME of the program in $HEADERS.
field() { awk -v n="$1" '$1 == n {print $2; exit}' <<<"$HEADERS"; }

for program in "${PROGRAMS[@]}"; do
  file=$BUILD/$program
  [ -f "$file" ] || fail "$program is missing"
  HEADERS=$(x86_64-w64-mingw32-objdump -p "$file") || fail "objdump cannot read $program"
  for name in MajorSubsystemVersion MajorOSystemVersion; do
    [ "$(field "$name")" = 6 ] || fail "$program: $name is $(field "$name"), not 6"
  done
  for name in MinorSubsystemVersion MinorOSystemVersion; do
    [ "$(field "$name")" = 1 ] || fail "$program: $name is $(field "$name"), not 1"
  done
  flags=$((16#$(field DllCharacteristics)))
  # TERMINAL_SERVER_AWARE, NX_COMPAT, DYNAMIC_BASE, HIGH_ENTROPY_VA
  for bit in 0x8000 0x0100 0x0040 0x0020; do
    (( flags & bit )) || fail "$program: DllCharacteristics $(field DllCharacteristics) lacks $bit"
  done
  grep -q 'symbols stripped' <<<"$HEADERS" || fail "$program carries its symbol table"
  debug=$(x86_64-w64-mingw32-objdump -h "$file" | awk '$2 ~ /^\.debug/ {print $2}')
  [ -z "$debug" ] || fail "$program carries debugging sections: $(echo $debug)"
  echo "$program: $(stat -c %s "$file") bytes, subsystem 6.1, DllCharacteristics $(field DllCharacteristics)"
done
echo PASS
