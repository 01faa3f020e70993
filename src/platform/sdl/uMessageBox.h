// An error box for the user, shown in this process with FLTK: nothing is forked for it, so
// a termination signal closes it along with the program.
#pragma once
#include <string>

namespace qm {

// Connects FLTK to the X display unless it is already, trying again for up to two seconds
// while the server refuses (a loaded server can turn a new client away for a moment).
// False when there is no display to be had.
bool OpenFltkDisplay();

// Shows Text with an OK button and returns when it is closed, or at once when a termination
// signal arrives (or has arrived). Does nothing without an X display.
void ShowErrorBox(const std::string& Title, const std::string& Text);

}  // namespace qm
