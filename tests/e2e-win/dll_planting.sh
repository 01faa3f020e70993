#!/usr/bin/env bash
# Libraries planted beside a saver, as a downloads folder may hold them, under the names of
# the system libraries it uses (dsound.dll and winmm.dll, loaded while it runs; wtsapi32.dll,
# once imported). Wine is told to prefer a library found on the search path to its own, which
# is Windows' order. A program asking for one by its bare name takes the planted copy; the
# saver, playing its sounds and music, takes the system folder's and never maps a planted one.
# Every library the program imports is one Windows takes from its system folder whatever
# lies beside the program.
source "$(dirname "$0")/common.bash"
PLANTED=$BUILD/tests/e2e-win/qm_planted.dll
[ -f "$PLANTED" ] || fail "$PLANTED is missing"
LIBRARIES=(dsound.dll winmm.dll wtsapi32.dll)
export QM_WINEDLLOVERRIDES="dsound,winmm,wtsapi32=n,b"

# The imports: known system libraries (the system maps them from its own folder only) and
# comctl32, which the manifest binds to the system's side-by-side copy.
KNOWN=" advapi32.dll comctl32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll \
oleaut32.dll rpcrt4.dll shell32.dll shlwapi.dll user32.dll "
imports=$(x86_64-w64-mingw32-objdump -p "$BUILD/quillmere.exe" | awk '/DLL Name:/ {print tolower($3)}')
[ -n "$imports" ] || fail "no imports read from quillmere.exe"
for dll in $imports; do
  [[ $KNOWN == *" $dll "* ]] || fail "quillmere.exe imports $dll, which Windows may take from beside the program"
done
echo "imports: $(echo $imports)"

# The set-up shows a planted library: the helper asks for each by its bare name.
mkdir "$WORK/control"
cp "$HELPER" "$WORK/control/"
for dll in "${LIBRARIES[@]}"; do
  cp "$PLANTED" "$WORK/control/$dll"
  "$WINE_RUN" "$WORK/control/qm_winhelper.exe" load "$dll" 2>"$WORK/control.err"
  [ -e "$WORK/control/$dll.loaded" ] || fail "a bare-name load did not take the planted $dll: the test shows nothing"
done

install_demo Lake.scr "Music=1"
for dll in "${LIBRARIES[@]}"; do cp "$PLANTED" "$WORK/$dll"; done
QM_WINEDEBUG=+loaddll start Lake.scr /s
wait_until 30 first_frame || fail "no first frame"
# The saver did load the system's sound libraries: its sounds and music are on.
loaded() { grep -qi "Loaded L\".*system32\\\\\\\\$1\"" "$ERR"; }
for dll in dsound.dll winmm.dll; do
  wait_until 15 loaded "$dll" || { grep -i 'loaddll' "$ERR" | head -n 40; fail "the saver never loaded the system's $dll"; }
done
xdotool key space
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
for dll in "${LIBRARIES[@]}"; do
  [ ! -e "$WORK/$dll.loaded" ] || fail "the saver loaded the planted $dll"
done
# Of the saver's own folder, Wine's loader maps the saver alone.
from_folder=$(grep -i 'loaddll' "$ERR" | grep -iF "$(basename "$WORK")" | grep -viF '\\Lake.scr"')
[ -z "$from_folder" ] || fail "the saver loaded a library from its own folder: $from_folder"
echo PASS
