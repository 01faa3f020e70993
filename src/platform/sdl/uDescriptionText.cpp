#include "platform/sdl/uDescriptionText.h"

namespace qm {

namespace {
constexpr int ScrollBarWidth = 14;
}

TDescriptionText::TDescriptionText(int X, int Y, int W, int H, Fl_Font Font, int Size)
    : Fl_Text_Display(X, Y, W, H) {
  buffer(&FBuffer);
  box(FL_FLAT_BOX);
  color(FL_WHITE);
  textfont(Font);
  textsize(Size);
  textcolor(FL_BLACK);
  scrollbar_width(ScrollBarWidth);
  // The box's own width, less the scroll bar while it shows: the text never runs under it.
  wrap_mode(WRAP_AT_BOUNDS, 0);
  hide_cursor();
  // Tab passes it by: there is nothing to edit, and the wheel or the scroll bar reach the rest.
  clear_visible_focus();
}

TDescriptionText::~TDescriptionText() { buffer(nullptr); }

void TDescriptionText::SetText(const std::string& Text) {
  if (Text == FText) return;
  FText = Text;
  std::string Shown;
  Shown.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') continue;
    Shown += Text[I];
  }
  FBuffer.text(Shown.c_str());
  scroll(1, 0);
  redraw();
}

}  // namespace qm
