#!/usr/bin/env bash
# Libraries planted beside a saver under the names of the system libraries it uses at start,
# directly or through the system's own libraries (Wine's user32 takes version.dll and
# imm32.dll, its common controls uxtheme.dll, its shell shcore.dll), with Wine told to prefer
# a library found on the search path to its own. The program imports only the kernel and the
# C runtime, which the start code needs before any line of ours runs and Windows takes from
# its known libraries whatever lies beside the program; the rest is loaded once the search is
# limited to the system folder. In every mode, --version included, the saver maps none of
# the planted libraries and works.
source "$(dirname "$0")/common.bash"
PLANTED=$BUILD/tests/e2e-win/qm_planted.dll
[ -f "$PLANTED" ] || fail "$PLANTED is missing"
NAMES=(version imm32 uxtheme shcore shlwapi shell32 zlib1 sechost advapi32 user32 gdi32 comctl32)
export QM_WINEDLLOVERRIDES="$(IFS=,; echo "${NAMES[*]}")=n,b"

imports=$(x86_64-w64-mingw32-objdump -p "$BUILD/quillmere.exe" | awk '/DLL Name:/ {print tolower($3)}' | sort | xargs)
[ "$imports" = "kernel32.dll msvcrt.dll" ] || fail "quillmere.exe imports $imports, not the kernel and the C runtime alone"

install_demo Lake.scr
for name in "${NAMES[@]}"; do cp "$PLANTED" "$WORK/$name.dll"; done

# The set-up shows a planted library: a bare-name load takes it.
mkdir "$WORK/control"
cp "$HELPER" "$WORK/control/"
cp "$PLANTED" "$WORK/control/uxtheme.dll"
QM_WINEDLLOVERRIDES=uxtheme=n,b "$WINE_RUN" "$WORK/control/qm_winhelper.exe" load uxtheme.dll 2>"$WORK/control.err"
[ -e "$WORK/control/uxtheme.dll.loaded" ] || fail "a bare-name load did not take the planted uxtheme.dll: the test shows nothing"

# untouched MODE: no planted library was mapped, by marker or by Wine's loader.
untouched() {
  local dll from_folder
  for dll in "${NAMES[@]}"; do
    [ ! -e "$WORK/$dll.dll.loaded" ] || fail "$1: the saver loaded the planted $dll.dll"
  done
  from_folder=$(grep -i 'loaddll' "$ERR" | grep -iF "$(basename "$WORK")" | grep -viF '\\Lake.scr"')
  [ -z "$from_folder" ] || fail "$1: the saver mapped a library from its own folder: $from_folder"
  grep -qi 'loaddll.*Loaded' "$ERR" || fail "$1: Wine's loader said nothing: the check shows nothing"
}

QM_WINEDEBUG=+loaddll start Lake.scr /s
wait_until 30 first_frame || fail "/s: no first frame"
xdotool key space
# The saver's own close has run when it prints its frame count. Under these overrides Wine
# has been seen to keep the ended process for longer than a bound worth waiting; the process
# is ended by the clean-up.
closed_down() { grep -q 'frames presented' "$ERR"; }
wait_until 30 closed_down || fail "/s: the saver did not close on a key"
untouched /s

QM_WINEDEBUG=+loaddll start Lake.scr /c
wait_until 30 has_window Configuration || fail "/c: no configuration dialog"
# The dialog has drawn itself, common controls and theme included; the clean-up ends it.
untouched /c

ERR=$WORK/version.err
out=$(QM_WINEDEBUG=+loaddll "$WINE_RUN" "$WORK/Lake.scr" --version 2>"$ERR" | tr -d '\r')
[[ $out == "quillmere "* ]] || fail "--version printed \"$out\""
untouched --version

echo PASS
