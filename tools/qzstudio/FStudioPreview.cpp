// The live preview and the output controls under it (output size, stretch, preview speed).
#include "FStudioWidgets.h"

#include <FL/fl_draw.H>

namespace qzstudio {

// Paints the box black, then fits the output size into it, keeping its shape and centring it. For
// a 400 x 300 box and 1920 x 1080 output, k = min(0.208, 0.278) = 0.208, giving a 400 x 225 output
// area starting 37 pixels down.
void TPreviewBox::draw() {
  fl_color(FL_BLACK);
  fl_rectf(x(), y(), w(), h());
  const TStudioPreview& p = FEditor.Preview;
  if (!Frame || p.OutputWidth() <= 0 || p.OutputHeight() <= 0) return;
  // The output fitted into the box, and the frame at its place in the output.
  const double k = std::min(static_cast<double>(w()) / p.OutputWidth(), static_cast<double>(h()) / p.OutputHeight());
  const int ow = std::max(1, static_cast<int>(p.OutputWidth() * k)), oh = std::max(1, static_cast<int>(p.OutputHeight() * k));
  const int ox = x() + (w() - ow) / 2, oy = y() + (h() - oh) / 2;
  fl_color(fl_rgb_color(24, 24, 24));
  fl_rect(ox - 1, oy - 1, ow + 2, oh + 2);
  const qm::TRect pl = p.FramePlace();
  // The frame's place in the output is scaled by k and clipped to the output area, so a frame
  // larger than the output shows only its part within it.
  const int fx0 = std::max(ox, ox + static_cast<int>(pl.Left * k)), fy0 = std::max(oy, oy + static_cast<int>(pl.Top * k));
  const int fx1 = std::min(ox + ow, ox + static_cast<int>(pl.Right * k));
  const int fy1 = std::min(oy + oh, oy + static_cast<int>(pl.Bottom * k));
  // Nothing more is drawn when the clipped place is empty or the frame holds no pixels.
  if (fx1 <= fx0 || fy1 <= fy0 || Frame->Empty()) return;
  const int bw = fx1 - fx0, bh = fy1 - fy0;
  // FRgb is kept between draws and only resized, holding three bytes per drawn pixel.
  FRgb.resize(static_cast<size_t>(bw) * bh * 3);
  unsigned char* out = FRgb.data();
  for (int j = 0; j < bh; ++j) {
    // Each box pixel is mapped back to the nearest frame pixel by dividing by k and removing the
    // frame's offset. Clamping keeps rounding at the edges inside the frame.
    const int32_t sy = std::clamp(static_cast<int32_t>((fy0 + j - oy) / k - pl.Top), 0, Frame->Height() - 1);
    const uint32_t* row = Frame->ScanLine(sy);
    for (int i = 0; i < bw; ++i) {
      const int32_t sx = std::clamp(static_cast<int32_t>((fx0 + i - ox) / k - pl.Left), 0, Frame->Width() - 1);
      // Bits 16 to 23, 8 to 15 and 0 to 7 of each frame pixel become red, green and blue; the top
      // byte is dropped.
      const uint32_t c = row[sx];
      *out++ = static_cast<unsigned char>(c >> 16);
      *out++ = static_cast<unsigned char>(c >> 8);
      *out++ = static_cast<unsigned char>(c);
    }
  }
  fl_draw_image(FRgb.data(), fx0, fy0, bw, bh, 3);
}

void TStudioWindow::BuildPreview() {
  const int x = RightX + 4;
  FPreview = new TPreviewBox(x, MenuH + 6, PreviewW, PreviewH, Editor);
  int y = MenuH + PreviewH + 12;
  FOutputChoice = new Fl_Choice(x + 50, y, 130, 22, "Output");
  FOutputChoice->labelsize(12);
  FOutputChoice->textsize(12);
  // The entries are indices 0 to 4. 0 to 3 match the sizes table in SetOutputFromControls, and 4,
  // Custom, is the one SyncPreview tests.
  FOutputChoice->add("Scene size|1920x1080|1280x1024|1024x768|Custom");
  FOutputChoice->value(0);
  FOutW = new Fl_Int_Input(x + 185, y, 50, 22);
  FOutH = new Fl_Int_Input(x + 250, y, 50, 22, "x");
  FOutW->textsize(12);
  FOutH->textsize(12);
  FStretch = new Fl_Check_Button(x + 310, y, 80, 22, "Stretch");
  FProportional = new Fl_Check_Button(x + 390, y, 110, 22, "Proportional");
  for (Fl_Widget* wdg : std::initializer_list<Fl_Widget*>{FOutputChoice, FOutW, FOutH, FStretch, FProportional}) {
    wdg->labelsize(12);
    // Any of the five controls changing rebuilds the whole output setting from all of them.
    wdg->callback([](Fl_Widget*, void* D) { static_cast<TStudioWindow*>(D)->SetOutputFromControls(); }, this);
  }
  // The size fields report only on Enter or when left, so a half-typed number is not applied.
  FOutW->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
  FOutH->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
  y += 28;
  FSpeed = new TNumberControl(x, y, PreviewW - 4, "Preview speed %", 10, 500);
  FSpeed->end();
  FSpeed->SetValue(100);
  // The preview speed follows every value, final or not.
  FSpeed->OnChange = [this](int32_t V, bool) { Editor.SetPreviewSpeed(V); };
}

// Scene size stands for 0 x 0. Custom reads the fields clamped to 16 to 8192, so empty text gives
// 16 and 99999 gives 8192.
void TStudioWindow::SetOutputFromControls() {
  TPreviewOutput o;
  static const int sizes[][2] = {{0, 0}, {1920, 1080}, {1280, 1024}, {1024, 768}};
  const int c = FOutputChoice->value();
  if (c >= 0 && c < 4) {
    o.Width = sizes[c][0];
    o.Height = sizes[c][1];
  } else {
    o.Width = std::clamp(std::atoi(FOutW->value()), 16, 8192);
    o.Height = std::clamp(std::atoi(FOutH->value()), 16, 8192);
  }
  // Stretch is dropped while the output is Scene size, as the width is then 0.
  o.Stretch = FStretch->value() != 0 && o.Width > 0;
  o.Proportional = FProportional->value() != 0;
  // The editor gets a new output only when it differs from the current one.
  if (!(o == Editor.Preview.Output())) Editor.SetPreviewOutput(o);
  // A size chosen from the list shows in the fields at once.
  SyncPreview();
}

// The size fields can be typed in only under Custom, when they are left as typed. Otherwise they
// are greyed and show the size the choice gives.
void TStudioWindow::SyncPreview() {
  if (FOutputChoice->value() == 4) {
    FOutW->activate();
    FOutH->activate();
    return;
  }
  FOutW->deactivate();
  FOutH->deactivate();
  // The greyed fields say what the choice stands for, and Custom starts from it.
  const TPictureSize size = Editor.PreviewOutputSize();
  // A size of 0 shows as an empty field.
  const std::string w = size.Width > 0 ? std::to_string(size.Width) : "";
  const std::string h = size.Height > 0 ? std::to_string(size.Height) : "";
  if (w != FOutW->value()) FOutW->value(w.c_str());
  if (h != FOutH->value()) FOutH->value(h.c_str());
}

}  // namespace qzstudio
