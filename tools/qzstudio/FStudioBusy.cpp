#include "FStudioBusy.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

namespace qzstudio {

struct TBusyWindow::TParts {
  Fl_Window* Window = nullptr;
  Fl_Box* Text = nullptr;
  Fl_Progress* Bar = nullptr;
};

namespace {

constexpr double ShowAfterSeconds = 0.5;

// Draws what changed without taking the user's input: the window is modal, so clicks and keys
// meant for the editor wait until the work is done.
void Show(Fl_Window& W) {
  W.redraw();
  Fl::check();
}

}  // namespace

TBusyWindow::TBusyWindow(Fl_Window& Owner, const std::string& Text, double Pixels, double NanosPerPixel)
    : FOwner(Owner), FParts(std::make_unique<TParts>()) {
  FOwner.cursor(FL_CURSOR_WAIT);
  Fl::flush();
  if (Pixels * NanosPerPixel * 1e-9 <= ShowAfterSeconds) return;
  constexpr int W = 420, H = 90;
  auto* w = new Fl_Window(FOwner.x() + (FOwner.w() - W) / 2, FOwner.y() + (FOwner.h() - H) / 2, W, H, "Working");
  FParts->Text = new Fl_Box(12, 10, W - 24, 34);
  FParts->Text->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
  FParts->Text->copy_label(Text.c_str());
  FParts->Bar = new Fl_Progress(12, 52, W - 24, 22);
  FParts->Bar->minimum(0);
  FParts->Bar->maximum(1);
  FParts->Bar->value(0);
  FParts->Bar->selection_color(FL_BLUE);
  w->end();
  w->set_modal();
  // Closing it would not stop the work; the close button does nothing.
  w->callback([](Fl_Widget*, void*) {});
  w->show();
  FParts->Window = w;
  // Mapped and drawn before the work starts, however long the window manager takes.
  for (int i = 0; i < 100 && !w->visible_r(); ++i) Fl::wait(0.01);
  Show(*w);
}

TBusyWindow::~TBusyWindow() {
  if (FParts->Window) {
    FParts->Window->hide();
    delete FParts->Window;
  }
  FOwner.cursor(FL_CURSOR_DEFAULT);
}

bool TBusyWindow::Shown() const { return FParts->Window != nullptr; }

void TBusyWindow::Step(double Done, const std::string& Text) {
  if (!FParts->Window) return;
  FParts->Text->copy_label(Text.c_str());
  FParts->Bar->value(static_cast<float>(Done));
  Show(*FParts->Window);
}

}  // namespace qzstudio
