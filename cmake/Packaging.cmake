# The Debian package, quillmere_<version>_amd64.deb, made by `cpack -G DEB` in a build
# configured for /usr (scripts/package does it all). Its dependencies come from the
# binaries through dpkg-shlibdeps, but for the two sound libraries, which the program opens
# at run time (uSoundLibs) where dpkg-shlibdeps cannot see them: those are named here, with
# the versions dpkg-shlibdeps required when they were linked.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillmere developers")
set(CPACK_PACKAGE_CONTACT "The Quillmere developers <quillmere@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scene screen saver with rippling, mirroring water")
# The summary above is the description's first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quillmere plays a scene: a picture whose marked water areas ripple and mirror
what stands above them, with snow or rain, moving pictures and animated GIFs,
sound effects and music. One program carries its scene inside itself; it runs
full screen on every monitor, as an XScreenSaver hack, as a preview, or as a
windowed player, and has a small settings dialog.
.
The package holds the program, the qzscene tool that builds a saver from a
scene folder, and a demo scene (a mountain lake at dusk), installed as the
XScreenSaver hack quillmere-lake and as a player in the desktop's menu.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-mixer-2.0-0 (>= 2.6.0), libfluidsynth3 (>= 2.2.0)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fluid-soundfont-gm, xscreensaver")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES OFF)  # the demo programs carry their scene past the end of the ELF image
include(CPack)
