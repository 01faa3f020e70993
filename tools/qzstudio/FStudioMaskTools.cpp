// The mask tools in the tool column: the tolerance and the hole size of Fill and Select by
// colour, typed or stepped one at a time, and Grow, Shrink and Smooth edge of the chosen area
// by a number of pixels.
#include "FStudioWidgets.h"
#include "FStudioBusy.h"

namespace qzstudio {

// About what a command over the whole mask costs per pixel (Grow, Shrink, Smooth edge, Remove
// specks: the command, the undo step, the preview's water), to tell whether it takes long
// enough to say so.
constexpr double MaskCommandNanosPerPixel = 30;

void TStudioWindow::BuildMaskTools(int& Y) {
  auto field = [&](const char* Label, int32_t Min, int32_t Max, int32_t Value, const char* Tip) {
    auto* f = new TNumberField(8, Y, ToolW - 16, 22, 56, Label, Min, Max);
    f->labelsize(11);
    f->SetValue(Value);
    f->tooltip(Tip);
    Y += 26;
    return f;
  };
  FTolerance = field("Tolerance", 0, 255, Editor.Tolerance,
                     "Fill and Select by colour take pixels whose red, green and blue each lie within this of the "
                     "clicked pixel's (0 to 255)");
  FTolerance->OnChange = [this](int32_t V) { Editor.Tolerance = V; };
  FHoleSize = field("Holes under", 0, 9999, Editor.HoleSize,
                    "Fill and Select by colour also take the holes they leave that are smaller than this many "
                    "pixels, such as glints of the sun (0: none)");
  FHoleSize->OnChange = [this](int32_t V) { Editor.HoleSize = V; };
  Y += 4;
  FEdgePixels = field("Edge px", 1, 64, Editor.EdgePixels, "How far Grow, Shrink and Smooth edge reach, in pixels");
  FEdgePixels->OnChange = [this](int32_t V) { Editor.EdgePixels = V; };
  auto* grow = new Fl_Button(8, Y, 60, 22, "Grow");
  auto* shrink = new Fl_Button(ToolW - 68, Y, 60, 22, "Shrink");
  Y += 26;
  auto* smooth = new Fl_Button(8, Y, ToolW - 16, 22, "Smooth edge");
  Y += 26;
  grow->tooltip("The chosen area takes the unpainted pixels within Edge px of it");
  shrink->tooltip("The chosen area gives up its pixels within Edge px of unpainted ones");
  smooth->tooltip("Evens out the chosen area's edge: notches fill, spurs and stray dots go");
  for (Fl_Button* b : {grow, shrink, smooth}) b->labelsize(12);
  Bind(grow, [this] { MaskCommand("Growing the area...", [this] { return Editor.GrowArea(); }); });
  Bind(shrink, [this] { MaskCommand("Shrinking the area...", [this] { return Editor.ShrinkArea(); }); });
  Bind(smooth, [this] { MaskCommand("Smoothing the edge...", [this] { return Editor.SmoothEdge(); }); });
}

void TStudioWindow::MaskCommand(const char* Text, const std::function<qm::TRect()>& Command) {
  qm::TRect changed;
  {
    TBusyWindow busy(*this, Text, ScenePixels(), MaskCommandNanosPerPixel);
    changed = Command();
  }
  MaskCommandDone(changed);
}

void TStudioWindow::MaskCommandDone(const qm::TRect& Changed) {
  FCanvas->MaskChanged(Changed);
  SyncControls();
}

void TStudioWindow::SyncMaskTools() {
  FTolerance->SetValue(Editor.Tolerance);
  FHoleSize->SetValue(Editor.HoleSize);
  FEdgePixels->SetValue(Editor.EdgePixels);
}

}  // namespace qzstudio
