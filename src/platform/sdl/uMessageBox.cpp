#include "platform/sdl/uMessageBox.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/sdl/uSignals.h"

namespace qm {

namespace {

constexpr int FontSize = 12;
constexpr int Margin = 16;
constexpr int ButtonW = 80, ButtonH = 26;

void OnOk(Fl_Widget*, void* Window) { static_cast<Fl_Window*>(Window)->hide(); }

}  // namespace

bool OpenFltkDisplay() {
  if (fl_display) return true;
  const char* Name = std::getenv("DISPLAY");
  if (!Name || !*Name) return false;
  for (int Try = 0; Try < 20 && !TerminationRequested(); ++Try) {
    if (::Display* D = XOpenDisplay(nullptr)) {
      fl_open_display(D);
      return true;
    }
    usleep(100 * 1000);
  }
  return false;
}

void ShowErrorBox(const std::string& Title, const std::string& Text) {
  if (TerminationRequested() || !OpenFltkDisplay()) return;

  // The text is wrapped at a readable width and the box sized to it.
  fl_font(FL_HELVETICA, FontSize);
  int TextW = 0, TextH = 0;
  fl_measure(Text.c_str(), TextW, TextH, 0);
  // Room for the label's own inset; longer texts wrap at 480 pixels.
  TextW = std::clamp(TextW + 12, 240, 480);
  if (TextW == 480) fl_measure(Text.c_str(), TextW, TextH, 1);
  TextH = std::max(TextH, FontSize + 4);
  const int W = TextW + 2 * Margin, H = TextH + ButtonH + 3 * Margin;

  Fl_Window Window(W, H);
  Window.copy_label(Title.c_str());
  Fl_Box Message(Margin, Margin, TextW, TextH);
  Message.copy_label(Text.c_str());
  Message.labelfont(FL_HELVETICA);
  Message.labelsize(FontSize);
  Message.align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  Fl_Button Ok(W - Margin - ButtonW, H - Margin - ButtonH, ButtonW, ButtonH, "OK");
  Ok.labelsize(FontSize);
  Ok.callback(OnOk, &Window);
  Ok.shortcut(FL_Enter);
  Window.end();
  Window.set_modal();
  Window.position((Fl::w() - W) / 2, (Fl::h() - H) / 2);
  Window.show();
  // A short wait, so that a signal is seen even when no event comes.
  while (Window.shown() && !TerminationRequested()) Fl::wait(0.1);
  Window.hide();
  Fl::flush();
}

}  // namespace qm
