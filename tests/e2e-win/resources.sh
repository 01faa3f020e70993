#!/usr/bin/env bash
# What Windows reads from a saver file: the description (string 1: the scene's title, or the
# program's name before a scene is attached), the icon, the version and the manifest; and the
# program needs no DLL that does not come with Windows.
source "$(dirname "$0")/common.bash"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in the build folder"
for case in "$BUILD/quillmere.exe|Quillmere Screensaver" "$DEMO|Lake at Dusk"; do
  program=${case%%|*} name=${case#*|}
  "$WINE_RUN" "$HELPER" resources "$program" | tr -d '\r' >"$WORK/res.out" || fail "cannot read the resources of $program"
  cat "$WORK/res.out" | cut -c1-100
  value() { sed -n "s/^$1: //p" "$WORK/res.out"; }
  [ "$(value string1)" = "$name" ] || fail "$program: string 1 is \"$(value string1)\""
  [ "$(value first_icon_group)" = 1 ] || fail "$program: the first icon is not icon 1"
  for size in 16 32 48 256; do
    grep -qw "$size" <<<"$(value icon_sizes)" || fail "$program: no ${size}x${size} icon"
  done
  grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' "$WORK/res.out" || fail "$program: no common controls 6"
  grep -q '<dpiAwareness[^>]*>PerMonitorV2' "$WORK/res.out" || fail "$program: not per-monitor aware"
  [ "$(value product_version)" = "$version" ] || fail "$program: product version \"$(value product_version)\", not $version"
  case $(value file_version) in "${version}".*) ;; *) fail "$program: file version $(value file_version)" ;; esac
done

# Windows' own libraries only: anything else would have to travel with the saver.
system_dlls="ADVAPI32.dll GDI32.dll KERNEL32.dll msvcrt.dll SHELL32.dll USER32.dll WTSAPI32.dll COMCTL32.dll
  ole32.dll OLEAUT32.dll WINMM.dll DSOUND.dll VERSION.dll bcrypt.dll"
imports=$(x86_64-w64-mingw32-objdump -p "$BUILD/quillmere.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || fail "no imports read"
for dll in $imports; do
  grep -qiw "$dll" <<<"$system_dlls" || fail "quillmere.exe needs $dll"
done
echo "imports: $(echo $imports)"
echo PASS
