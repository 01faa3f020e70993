// The Studio's questions and notes: FLTK's message boxes in look and keys, but standing
// centred on the Studio's window (FLTK's own open under the pointer, often over the title bar).
#pragma once
#include <string>

class Fl_Window;

namespace qzstudio {

// Asks Text over Over with up to three buttons, B0 at the right (Escape and the window's close
// button choose it), B1 to its left (Enter chooses it), B2 at the left; a null B1 or B2 is no
// button. Returns the number of the button chosen, 0 when the box is closed otherwise.
int StudioChoice(const Fl_Window* Over, const std::string& Text, const char* B0, const char* B1, const char* B2);

// A note with a Close button, which Enter and Escape press as well.
void StudioMessage(const Fl_Window* Over, const std::string& Text);

// The same for something that went wrong: a "!" instead of the "i".
void StudioAlert(const Fl_Window* Over, const std::string& Text);

}  // namespace qzstudio
