#!/usr/bin/env bash
# Checks a built Debian package without installing it: unpacked into a temporary folder, its
# files, its dependencies (computed from the binaries), the programs in it, its desktop entry,
# manual pages and hack description, and lintian's verdict (no error). Usage: check_deb.sh DEB
set -uo pipefail
deb=${1:?package file}
[ -f "$deb" ] || { echo "FAIL: no package $deb"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: cannot unpack $deb"; exit 1; }
dpkg-deb -e "$deb" "$work/control" || { echo "FAIL: cannot read the control files of $deb"; exit 1; }
root=$work/root
field() { sed -n "s/^$1: //p" "$work/control/control"; }

# Files: where a Debian system looks for each of them.
for f in usr/bin/quillmere usr/bin/qzscene usr/bin/qzstudio \
         usr/libexec/quillmere/demo/Lake.scr usr/libexec/quillmere/demo/Lake.exe \
         usr/libexec/xscreensaver/quillmere-lake usr/share/xscreensaver/config/quillmere-lake.xml \
         usr/share/quillmere/images/boat.bmp usr/share/quillmere/images/gull.gif \
         usr/share/man/man6/quillmere.6.gz usr/share/man/man1/qzscene.1.gz usr/share/man/man1/qzstudio.1.gz \
         usr/share/applications/quillmere-lake.desktop usr/share/icons/hicolor/scalable/apps/quillmere.svg \
         usr/share/applications/screensavers/quillmere-lake.desktop \
         usr/share/applications/qzstudio.desktop usr/share/icons/hicolor/scalable/apps/qzstudio.svg \
         usr/share/doc/quillmere/copyright usr/share/doc/quillmere/changelog.gz; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
for f in usr/bin/quillmere usr/bin/qzscene usr/bin/qzstudio usr/libexec/quillmere/demo/Lake.scr usr/libexec/quillmere/demo/Lake.exe \
         usr/libexec/xscreensaver/quillmere-lake; do
  [ -x "$root/$f" ] || fail "/$f is not executable"
done
stray=$(cd "$root" && find . -mindepth 1 -not -path './usr' -not -path './usr/*')
[ -z "$stray" ] || fail "files outside /usr: $stray"
[ ! -e "$root/usr/local" ] || fail "files under /usr/local"

# Control: name, version, and dependencies found in the binaries, not written by hand.
[ "$(field Package)" = quillmere ] || fail "package name '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture '$(field Architecture)'"
case "$(basename "$deb")" in
  "quillmere_$(field Version)_$(field Architecture).deb") ;;
  *) fail "file name $(basename "$deb") does not follow quillmere_<version>_<arch>.deb" ;;
esac
depends=$(field Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libfluidsynth3 libfltk1.3 libjpeg62-turbo libpng16-16 libgif7 \
           libx11-6 libxrandr2 libxinerama1 libxext6; do
  echo "$depends" | tr ',' '\n' | sed -E 's/^ *//; s/ .*//' | grep -qxF "$lib" || fail "Depends lacks $lib"
done
echo "$depends" | grep -q '(>= ' || fail "Depends carries no versions: not computed from the binaries"
# The sound libraries are opened at run time, so dpkg-shlibdeps no longer finds them: they
# must still be there, with the versions whose functions the program looks up.
for dep in 'libsdl2-mixer-2.0-0 (>= 2.6.0)' 'libfluidsynth3 (>= 2.2.0)'; do
  echo "$depends" | tr ',' '\n' | sed -E 's/^ *//' | grep -qxF "$dep" || fail "Depends lacks $dep"
done
field Recommends | grep -q fluid-soundfont-gm || fail "the sound font is not recommended"

# The programs in it run and carry what they should.
"$root/usr/bin/quillmere" --version | grep -Eq "^quillmere $(field Version)$" || fail "quillmere --version"
"$root/usr/bin/qzscene" --version | grep -Eq "^qzscene $(field Version)$" || fail "qzscene --version"
"$root/usr/bin/qzstudio" --version | grep -Eq "^qzstudio $(field Version)$" || fail "qzstudio --version"
for saver in usr/libexec/xscreensaver/quillmere-lake usr/libexec/quillmere/demo/Lake.exe; do
  "$root/usr/bin/qzscene" info "$root/$saver" | grep -q '^title: Lake at Dusk$' || fail "/$saver carries no demo scene"
done
grep -q 'name="quillmere-lake"' "$root/usr/share/xscreensaver/config/quillmere-lake.xml" ||
  fail "the hack description does not name the hack"

# Desktop entries: valid, and their commands and icons are in the package.
for entry in quillmere-lake qzstudio; do
  desktop=$root/usr/share/applications/$entry.desktop
  desktop-file-validate "$desktop" || fail "desktop-file-validate $entry.desktop"
  exec_path=$(sed -n 's/^Exec=//p' "$desktop" | awk '{print $1}')
  [ -x "$root$exec_path" ] || fail "$entry.desktop runs $exec_path, which the package lacks"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$entry.desktop shows icon $icon, which the package lacks"
done

# The saver's entry for mate-screensaver and xfce4-screensaver: valid, titled by the scene, and
# running the hack in the package the way those hosts run one.
saver_entry=$root/usr/share/applications/screensavers/quillmere-lake.desktop
desktop-file-validate "$saver_entry" || fail "desktop-file-validate screensavers/quillmere-lake.desktop"
grep -qx 'Name=Lake at Dusk' "$saver_entry" || fail "the saver's entry is not named after the scene"
grep -qx 'Comment=Evening falls over a mountain lake.*' "$saver_entry" || fail "the saver's entry has not the scene's description"
grep -qx 'Exec=/usr/libexec/xscreensaver/quillmere-lake -root' "$saver_entry" || fail "the saver's entry does not run the hack with -root"
grep -qx 'TryExec=/usr/libexec/xscreensaver/quillmere-lake' "$saver_entry" || fail "the saver's entry has no TryExec of the hack"
grep -qx 'Categories=Screensaver;' "$saver_entry" || fail "the saver's entry is not in the Screensaver category"
grep -qx 'OnlyShowIn=MATE;XFCE;' "$saver_entry" || fail "the saver's entry does not name MATE and Xfce"

# Manual pages: formatted without a warning.
for page in usr/share/man/man6/quillmere.6.gz usr/share/man/man1/qzscene.1.gz usr/share/man/man1/qzstudio.1.gz; do
  warnings=$(man --warnings -E UTF-8 -l "$root/$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings on /$page: $warnings"
done

# lintian: no error; warnings are printed for the record.
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
cat "$work/lintian"
grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"

if [ "$failures" -gt 0 ]; then
  echo "check_deb: $failures failures"
  exit 1
fi
echo "check_deb: PASS ($(basename "$deb"))"
