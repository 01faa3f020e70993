// An error box for the user, shown in this process with FLTK: nothing is forked for it, so
// a termination signal closes it along with the program.
#pragma once
#include <string>

namespace qm {

// Shows Text with an OK button and returns when it is closed, or at once when a termination
// signal arrives (or has arrived). Does nothing without an X display.
void ShowErrorBox(const std::string& Title, const std::string& Text);

}  // namespace qm
