// The tool column: paint tools, the four area colours, brush size, the mask tools (their own
// file), mask opacity.
#include "FStudioWidgets.h"

namespace qzstudio {

void TStudioWindow::BuildTools() {
  // The column runs from below the menu bar to the bottom of the window.
  auto* g = new Fl_Group(0, MenuH, ToolW, WinH - MenuH);
  FToolColumn = g;
  g->box(FL_FLAT_BOX);
  int y = MenuH + 8;
  // Buttons appear in this order, and FToolOfButton is filled in step, parallel to FToolButtons.
  const struct {
    const char* Label;
    TTool Tool;
  } tools[] = {{"Brush (B)", TTool::Brush},         {"Eraser (E)", TTool::Eraser},
               {"Rectangle (R)", TTool::Rectangle}, {"Polygon (P)", TTool::Polygon},
               {"Fill (F)", TTool::Fill},           {"Select by colour (C)", TTool::SelectColour},
               {"Place object (O)", TTool::PlaceObject}, {"Move area (M)", TTool::MoveArea}};
  for (const auto& t : tools) {
    auto* b = new Fl_Radio_Button(8, y, ToolW - 16, 22, t.Label);
    b->labelsize(12);
    b->selection_color(fl_rgb_color(150, 185, 235));
    // The callback finds the pressed button's index and maps it to its tool through the parallel
    // vector.
    b->callback([](Fl_Widget* W, void* D) {
      auto* self = static_cast<TStudioWindow*>(D);
      for (size_t i = 0; i < self->FToolButtons.size(); ++i)
        if (self->FToolButtons[i] == W) self->SetTool(self->FToolOfButton[i]);
    }, this);
    FToolButtons.push_back(b);
    FToolOfButton.push_back(t.Tool);
    y += 24;
  }
  y += 4;
  auto* areaLabel = new Fl_Box(8, y, ToolW - 16, 16, "Water area");
  areaLabel->labelsize(12);
  areaLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  y += 18;
  for (int a = 1; a <= 4; ++a) {
    // names[0] is unused, so the index matches the area number; the strings are static because the
    // label pointer is kept until SyncTools copies a new one.
    static const char* names[] = {"", "1", "2", "3", "4"};
    // The buttons are 31 pixels apart, so area 4 starts at 101 and ends at 130, within the 132 the
    // column allows.
    auto* b = new Fl_Radio_Button(8 + (a - 1) * 31, y, 29, 29, names[a]);
    b->color(AreaColor(a));
    b->selection_color(AreaColor(a));
    // Area 4 is the yellow one in the Water tab's list, so its digit is drawn black.
    b->labelcolor(a == 4 ? FL_BLACK : FL_WHITE);
    b->labelfont(FL_HELVETICA_BOLD);
    b->box(FL_BORDER_BOX);
    b->down_box(FL_DOWN_BOX);
    b->callback([](Fl_Widget* W, void* D) {
      auto* self = static_cast<TStudioWindow*>(D);
      for (size_t i = 0; i < self->FAreaButtons.size(); ++i)
        if (self->FAreaButtons[i] == W) self->Editor.SetArea(static_cast<int>(i) + 1);
      self->SyncControls();
    }, this);
    FAreaButtons.push_back(b);
  }
  // The 29-pixel buttons plus 18 pixels leave room for the first slider's label above it.
  y += 47;
  // A slider's label stands above it.
  auto slider = [&](const char* Label, double Min, double Max, double Value) {
    auto* s = new Fl_Value_Slider(8, y, ToolW - 16, 20, Label);
    s->type(FL_HOR_NICE_SLIDER);
    s->bounds(Min, Max);
    s->step(1);
    s->value(Value);
    s->labelsize(12);
    s->textsize(11);
    s->align(FL_ALIGN_TOP_LEFT);
    y += 26;
    return s;
  };
  FBrush = slider("Brush size", 1, 200, Editor.BrushSize);
  FBrush->callback([](Fl_Widget* W, void* D) {
    // Brush size goes straight to the editor: it is not a scene setting and makes no undo step.
    static_cast<TStudioWindow*>(D)->Editor.BrushSize = static_cast<int32_t>(static_cast<Fl_Value_Slider*>(W)->value());
  }, this);
  // BuildMaskTools moves y below its own controls.
  BuildMaskTools(y);
  // The extra 16 pixels make room for the opacity slider's label above it.
  y += 16;
  // The starting 55 matches TCanvas::Opacity's default.
  FOpacity = slider("Mask opacity %", 0, 100, 55);
  FOpacity->callback([](Fl_Widget* W, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    self->FCanvas->Opacity = static_cast<int>(static_cast<Fl_Value_Slider*>(W)->value());
    // An empty rectangle makes the canvas redraw the whole mask.
    self->FCanvas->MaskChanged({});
  }, this);
  FShowMask = new Fl_Check_Button(8, y, ToolW - 16, 22, "Show mask");
  FShowMask->labelsize(12);
  FShowMask->value(1);
  FShowMask->callback([](Fl_Widget* W, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    self->FCanvas->ShowMask = static_cast<Fl_Check_Button*>(W)->value() != 0;
    self->FCanvas->MaskChanged({});
  }, this);
  y += 24;
  FZoomLabel = new Fl_Box(8, y, ToolW - 16, 20);
  FZoomLabel->labelsize(12);
  FZoomLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  y += 22;
  auto* help = new Fl_Box(8, y, ToolW - 16, 80,
                          "Left button: paint\nOther buttons: pan\nWheel: zoom\nPolygon: click the\ncorners, Enter or\n"
                          "double-click closes");
  help->labelsize(11);
  help->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  // The column grows in height only; its controls keep their size and place.
  g->resizable(nullptr);
  g->end();
}

void TStudioWindow::SetTool(TTool Tool) {
  // An unfinished polygon is closed before the tool changes, and the area it painted is redrawn.
  if (Editor.Tool == TTool::Polygon && Tool != TTool::Polygon) FCanvas->MaskChanged(Editor.ClosePolygon());
  Editor.Tool = Tool;
  SyncControls();
  FCanvas->redraw();
}

void TStudioWindow::SyncTools() {
  // The radio states are always set from the editor's tool, not left to FLTK.
  for (size_t i = 0; i < FToolButtons.size(); ++i) FToolButtons[i]->value(FToolOfButton[i] == Editor.Tool);
  for (size_t i = 0; i < FAreaButtons.size(); ++i) {
    const bool on = static_cast<int>(i) + 1 == Editor.Area();
    FAreaButtons[i]->value(on);
    char label[8];
    // The current area's label is bracketed, for example "[2]". Eight bytes hold "[4]" with room
    // to spare.
    std::snprintf(label, sizeof label, on ? "[%zu]" : "%zu", i + 1);
    // The label is copied only when its text differs.
    if (std::string(label) != FAreaButtons[i]->label()) FAreaButtons[i]->copy_label(label);
  }
  char zoom[48];
  // The zoom factor is shown as a percentage: 1.5 gives "Zoom 150 %".
  std::snprintf(zoom, sizeof zoom, "Zoom %d %%", static_cast<int>(std::lround(FCanvas->Zoom() * 100)));
  FZoomLabel->copy_label(zoom);
  SyncMaskTools();
}

}  // namespace qzstudio
