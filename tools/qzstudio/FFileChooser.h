// The editor's file chooser: FLTK's own, the same on every desktop, with a typed path kept as
// it is typed (FLTK's chooser would otherwise garble it, see FFileChooser.cpp).
#pragma once
#include <string>

namespace qzstudio {

// Shows a chooser titled Title for files matching Pattern (FLTK's pattern form) and waits for
// the user. Start is a folder (ending in '/') to open in, or a file whose folder it opens in
// with its name proposed, so that Enter takes it. Create allows a name that does not exist
// yet; Folder chooses a folder. Returns the path chosen, empty when cancelled.
std::string ChooseFile(const char* Title, const char* Pattern, const std::string& Start, bool Create, bool Folder);

}  // namespace qzstudio
