// A small window that says what the editor is busy with, for work that takes longer than half
// a second (opening a large photo, scaling it, a fill over a large picture): the editor cannot
// answer while it works, so it says so instead of looking frozen.
#pragma once
#include <memory>
#include <string>

class Fl_Window;

namespace qzstudio {

class TBusyWindow {
 public:
  // Work on Pixels picture pixels at about NanosPerPixel each: the window shows at once when
  // that comes to more than half a second, otherwise only the busy cursor does. The owner's
  // cursor is the busy one until the end.
  TBusyWindow(Fl_Window& Owner, const std::string& Text, double Pixels, double NanosPerPixel);
  ~TBusyWindow();
  TBusyWindow(const TBusyWindow&) = delete;
  TBusyWindow& operator=(const TBusyWindow&) = delete;
  // The next step (Done from 0 to 1); shown at once when the window is up.
  void Step(double Done, const std::string& Text);
  bool Shown() const;

 private:
  struct TParts;
  Fl_Window& FOwner;
  std::unique_ptr<TParts> FParts;
};

}  // namespace qzstudio
