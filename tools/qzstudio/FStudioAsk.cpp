/*
 * Builds a modal message box sized to its text and button labels and placed by CentreBoxOn over
 * the owner window, inside that screen's work area. It then runs its own event loop until a button
 * or the close action writes the answer. StudioChoice, StudioMessage and StudioAlert differ only
 * in the icon letter and labels they pass to Ask.
 */
#include "FStudioAsk.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>

#include "uBoxPlacement.h"

namespace qzstudio {
namespace {

// TextLeft puts the text past the icon with a margin on each side: 10 + 50 + 10 = 70.
constexpr int Margin = 10, IconSize = 50, TextLeft = 2 * Margin + IconSize, MaxTextWidth = 420;
constexpr int ButtonHeight = 25, ButtonGap = 10, MinButtonWidth = 75;

int Ask(const Fl_Window* Over, const char* Icon, const std::string& Text, const char* Labels[3]) {
  fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
  int TextW = MaxTextWidth, TextH = 0;
  // With TextW preset, fl_measure wraps at 420 pixels and returns the wrapped size; the text is
  // then given at least 200 wide and the icon's height.
  fl_measure(Text.c_str(), TextW, TextH, 0);
  TextW = std::max(TextW, 200);
  TextH = std::max(TextH, IconSize);
  int ButtonW[3] = {};
  int ButtonsW = 0;
  for (int I = 0; I < 3; ++I) {
    if (!Labels[I]) continue;
    int W = 0, H = 0;
    fl_measure(Labels[I], W, H, 0);
    // A label measuring 30 pixels gives 54, raised to the 75 minimum.
    ButtonW[I] = std::max(W + 24, MinButtonWidth);
    ButtonsW += ButtonW[I] + ButtonGap;
  }
  // ButtonsW counts a gap after each button, so two 75-wide buttons need 170 + 10 = 180 pixels.
  const int W = std::max(TextLeft + TextW + Margin, ButtonsW + Margin);
  const int H = Margin + TextH + Margin + ButtonHeight + Margin;

  Fl_Double_Window Win(W, H);
  int ScreenX = 0, ScreenY = 0, ScreenW = 0, ScreenH = 0;
  qm::TRect Owner;
  if (Over && Over->visible()) {
    Owner = {Over->x(), Over->y(), Over->x() + Over->w(), Over->y() + Over->h()};
    // The work area is that of the screen under the owner's centre; without a visible owner it is
    // the default screen.
    Fl::screen_work_area(ScreenX, ScreenY, ScreenW, ScreenH, Over->x() + Over->w() / 2, Over->y() + Over->h() / 2);
  } else {
    Fl::screen_work_area(ScreenX, ScreenY, ScreenW, ScreenH);
  }
  const qm::TRect Place = CentreBoxOn(Owner, W, H, {ScreenX, ScreenY, ScreenX + ScreenW, ScreenY + ScreenH});
  Win.position(Place.Left, Place.Top);

  Fl_Box IconBox(Margin, Margin, IconSize, IconSize, Icon);
  IconBox.box(FL_THIN_UP_BOX);
  IconBox.labelfont(FL_TIMES_BOLD);
  IconBox.labelsize(34);
  IconBox.color(FL_WHITE);
  IconBox.labelcolor(FL_BLUE);
  Fl_Box Message(TextLeft, Margin, TextW, TextH);
  Message.copy_label(Text.c_str());
  Message.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
  Message.labelsize(FL_NORMAL_SIZE);

  // Stays -1 until a button or the close action sets it, which ends the loop below.
  int Answer = -1;
  struct TPress {
    int* Answer;
    int Number;
  } Presses[3] = {{&Answer, 0}, {&Answer, 1}, {&Answer, 2}};
  std::unique_ptr<Fl_Button> Buttons[3];
  // Buttons are laid out from the right edge leftwards, so B0 is rightmost and B2 leftmost.
  int Right = W - Margin;
  for (int I = 0; I < 3; ++I) {
    if (!Labels[I]) continue;
    const int X = Right - ButtonW[I], Y = H - Margin - ButtonHeight;
    if (I == 1)
      Buttons[I] = std::make_unique<Fl_Return_Button>(X, Y, ButtonW[I], ButtonHeight);
    else
      Buttons[I] = std::make_unique<Fl_Button>(X, Y, ButtonW[I], ButtonHeight);
    Buttons[I]->copy_label(Labels[I]);
    Buttons[I]->align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    Buttons[I]->callback([](Fl_Widget*, void* D) {
      const auto* P = static_cast<TPress*>(D);
      *P->Answer = P->Number;
    }, &Presses[I]);
    Right = X - ButtonGap;
  }
  // A lone button answers Enter as well as Escape.
  if (!Labels[1] && Buttons[0]) Buttons[0]->shortcut(FL_Enter);
  Win.end();
  // Escape and the close button answer as the rightmost button does.
  Win.callback([](Fl_Widget*, void* D) { *static_cast<int*>(D) = 0; }, &Answer);
  Win.set_modal();
  // A press already under way in the Studio's window must not carry over into the box.
  Fl::pushed(nullptr);
  Win.show();
  if (Buttons[1]) Buttons[1]->take_focus();
  while (Answer < 0 && Win.shown()) Fl::wait();
  Win.hide();
  // A window hidden some other way leaves Answer at -1, which becomes 0, as Escape gives.
  return std::max(Answer, 0);
}

}  // namespace

int StudioChoice(const Fl_Window* Over, const std::string& Text, const char* B0, const char* B1, const char* B2) {
  const char* Labels[3] = {B0, B1, B2};
  return Ask(Over, "?", Text, Labels);
}

void StudioMessage(const Fl_Window* Over, const std::string& Text) {
  const char* Labels[3] = {"Close", nullptr, nullptr};
  Ask(Over, "i", Text, Labels);
}

void StudioAlert(const Fl_Window* Over, const std::string& Text) {
  const char* Labels[3] = {"Close", nullptr, nullptr};
  Ask(Over, "!", Text, Labels);
}

}  // namespace qzstudio
