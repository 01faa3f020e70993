// The D-Bus session bus, for the libraries that look for one (SDL's screen-saver inhibition
// and input methods, GTK behind FLTK's native file chooser).
#pragma once

namespace qm {

// Where the environment names no session bus and the user's standard bus socket is absent,
// names one that cannot be reached, so that libdbus and GLib go without a bus instead of
// starting one through "dbus-launch --autolaunch": that daemon would outlive the program.
// A bus that is there is used as before. Call it first thing, before any thread starts.
void KeepAbsentSessionBusAbsent();

// The address it sets; connecting to it fails at once.
inline constexpr char UnreachableSessionBus[] = "unix:path=/dev/null/no-session-bus";

}  // namespace qm
