// Build for Windows attaches the scene to quillmere.exe, which only a Windows build of the
// source makes: a package carries none. Its menu item is dimmed while the program is not
// there, and its label then says what it needs, where it looked and how to get it, since a
// dimmed item can say nothing else.
#pragma once
#include <string>

namespace qzstudio {

// Why Build for Windows cannot attach a scene to Program; empty when it can.
std::string WindowsProgramMissing(const std::string& Program);

// The menu item's label for Program: the command's own while Program is there, else one
// that carries WindowsProgramMissing's reason (with '&' doubled, which a menu would take
// for a shortcut mark).
std::string BuildWindowsLabel(const std::string& Program);

}  // namespace qzstudio
