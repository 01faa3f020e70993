// The scene's description in the configuration dialog: read-only text wrapped at word
// boundaries within its box, with a vertical scroll bar only when it runs longer than the box.
#pragma once
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <string>

namespace qm {

class TDescriptionText : public Fl_Text_Display {
 public:
  TDescriptionText(int X, int Y, int W, int H, Fl_Font Font, int Size);
  ~TDescriptionText() override;
  TDescriptionText(const TDescriptionText&) = delete;
  TDescriptionText& operator=(const TDescriptionText&) = delete;

  // Shows Text verbatim ('\r' of a CRLF line end dropped) from its first line.
  void SetText(const std::string& Text);

 private:
  Fl_Text_Buffer FBuffer;
  std::string FText;
};

}  // namespace qm
