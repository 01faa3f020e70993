/*
 * Finds the largest screen and asks how far a too-large picture should be scaled down.
 * LargestMonitor compares the screens FLTK reports by area. AskScaleDown builds a modal window
 * with one radio row per option and runs its own event loop until OK, Cancel or closing ends it.
 * It then hands back the checked row's screen size through Chosen. Nothing outside the call's own
 * locals is kept, so each call builds and destroys its window afresh.
 */
#include "FStudioScaleDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Radio_Round_Button.H>
#include <FL/Fl_Return_Button.H>

#include <memory>

namespace qzstudio {

// Keeps the screen with the most pixels; a tie keeps the one found first. The area is computed in
// 64 bits so large screens cannot overflow.
TPictureSize LargestMonitor() {
  TPictureSize best;
  for (int i = 0; i < Fl::screen_count(); ++i) {
    int x = 0, y = 0, w = 0, h = 0;
    Fl::screen_xywh(x, y, w, h, i);
    if (int64_t(w) * h > int64_t(best.Width) * best.Height) best = {w, h};
  }
  return best;
}

bool AskScaleDown(const Fl_Window* Over, const std::string& Name, int32_t Width, int32_t Height,
                  const std::vector<TScaleOption>& Options, TPictureSize& Chosen) {
  constexpr int W = 560, RowH = 24, TextH = 66, ButtonsH = 48;
  // The height grows with the options: four options give 66 + 96 + 8 + 48 = 218 pixels.
  const int h = TextH + RowH * int(Options.size()) + 8 + ButtonsH;
  Fl_Double_Window win(W, h, "Scale the picture down?");
  // Centred across the owner window and a third of the way down it.
  if (Over) win.position(Over->x() + (Over->w() - W) / 2, Over->y() + (Over->h() - h) / 3);
  const std::string text = Name + " is " + std::to_string(Width) + " x " + std::to_string(Height) +
                           " pixels, more than a screen here shows. A smaller picture opens, paints and plays "
                           "faster and takes less memory; the saver still fills the screen chosen.";
  Fl_Box about(12, 8, W - 24, TextH - 12);
  about.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
  // The label points at text rather than copying it; text lives until the function returns, which
  // is after the window is gone.
  about.label(text.c_str());
  // One choice a row, all in sight; keys 1 to 9 choose a size by its place, K keeps full size.
  std::vector<std::unique_ptr<Fl_Radio_Round_Button>> rows;
  for (size_t i = 0; i < Options.size(); ++i) {
    rows.push_back(std::make_unique<Fl_Radio_Round_Button>(20, TextH + RowH * int(i), W - 40, RowH));
    rows.back()->label(Options[i].Label.c_str());
    // An option with screen width 0 is keep full size and gets K. Others get 1 to 9 by their place
    // in the list, counting the keep row too, so the third row gets 3.
    if (Options[i].Screen.Width == 0)
      rows.back()->shortcut('k');
    else if (i < 9)
      rows.back()->shortcut(int('1' + i));
  }
  // The first option is proposed, matching the header's promise.
  if (!rows.empty()) rows.front()->setonly();
  Fl_Return_Button ok(W - 300, h - ButtonsH + 10, 140, 28, "OK");
  Fl_Button cancel(W - 150, h - ButtonsH + 10, 138, 28, "Cancel");
  win.end();
  win.set_modal();
  // Stays -1 while the dialog is open; OK sets 1 and Cancel or closing sets 0.
  int answer = -1;
  ok.callback([](Fl_Widget*, void* D) { *static_cast<int*>(D) = 1; }, &answer);
  cancel.callback([](Fl_Widget*, void* D) { *static_cast<int*>(D) = 0; }, &answer);
  // Escape and the close button cancel.
  win.callback([](Fl_Widget*, void* D) { *static_cast<int*>(D) = 0; }, &answer);
  win.show();
  while (answer < 0 && win.shown()) Fl::wait();
  // The loop ends once an answer is set or the window is no longer shown.
  win.hide();
  if (answer != 1) return false;
  // Hands back the checked row's screen size. No row is checked only when Options is empty, and
  // then the answer is false.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->value()) {
      Chosen = Options[i].Screen;
      return true;
    }
  return false;
}

}  // namespace qzstudio
