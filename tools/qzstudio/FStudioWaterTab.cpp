// The tabs under the preview, and the Water tab: one area's wave settings, and every area's
// mirror axis row with a warning about specks that lift it. The area shown is the one the
// paint tools paint (the palette of the tool column): choosing either chooses both.
#include "FStudioWidgets.h"

namespace qzstudio {

void TStudioWindow::BuildTabs() {
  // The tabs fill the right column from 72 pixels below the preview down to the window's bottom.
  const int x = RightX + 4, y = MenuH + PreviewH + 72, w = WinW - RightX - 8, h = WinH - y - 4;
  auto* tabs = new Fl_Tabs(x, y, w, h);
  tabs->labelsize(12);
  // Each tab's content starts 26 pixels down, below the tab strip.
  const int cy = y + 26, ch = h - 26;
  // The order of these calls is the order of the tabs.
  BuildWaterTab(x, cy, w, ch);
  BuildSceneTab(x, cy, w, ch);
  BuildObjectsTab(x, cy, w, ch);
  BuildSoundsTab(x, cy, w, ch);
  tabs->end();
}

void TStudioWindow::BuildWaterTab(int X, int Y, int W, int H) {
  auto* g = new Fl_Group(X, Y, W, H, "Water");
  g->labelsize(12);
  FWaterArea = new Fl_Choice(X + 60, Y + 8, 140, 22, "Area");
  FWaterArea->labelsize(12);
  FWaterArea->textsize(12);
  FWaterArea->add("Area 1 (blue)|Area 2 (magenta)|Area 3 (red)|Area 4 (yellow)");
  FWaterArea->value(0);
  FWaterArea->callback([](Fl_Widget* Wd, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    // Choice items 0 to 3 stand for areas 1 to 4, and SyncControls then updates the tool column's
    // area buttons too.
    self->Editor.SetArea(static_cast<Fl_Choice*>(Wd)->value() + 1);
    self->SyncControls();
  }, this);
  // fx alternates between two columns, so check boxes sit two to a row.
  int y = Y + 38, fx = X + 8;
  const auto& fields = WaveFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    if (f.Flag) {
      auto* c = new Fl_Check_Button(fx, y, (W - 24) / 2, 22, f.Label);
      c->labelsize(12);
      c->callback([](Fl_Widget* Wd, void* D) {
        auto* self = static_cast<TStudioWindow*>(D);
        if (self->FSyncing) return;
        for (size_t k = 0; k < self->FWaveFlags.size(); ++k) {
          if (self->FWaveFlags[k] != Wd) continue;
          // Flags are found by offsetting past every number control. This relies on WaveFields
          // listing all numbers before any flag: with 6 numbers, flag k = 1 is field 7.
          const auto& fl = WaveFields()[self->FWaveNumbers.size() + k];
          const int32_t v = static_cast<Fl_Check_Button*>(Wd)->value();
          const int area = self->Editor.Area();
          self->Editor.ChangeSettings(std::string(fl.Key) + " of area " + std::to_string(area), [&](TStudioScene& S) {
            // An area beyond AreaCount is created first, together with any areas below it. With
            // AreaCount 1 and area 3, Areas[1] and Areas[2] get new waves and AreaCount becomes 3.
            for (int a = S.AreaCount; a < area; ++a) S.Areas[static_cast<size_t>(a)] = TStudioEditor::NewAreaWave();
            S.AreaCount = std::max(S.AreaCount, area);
            fl.Set(S.Areas[static_cast<size_t>(area - 1)], v);
          });
          // Each click is its own undo step.
          self->Editor.EndSettingsGesture();
        }
        self->FCanvas->redraw();
        self->UpdateTitle();
      }, this);
      FWaveFlags.push_back(c);
      if (fx == X + 8) {
        fx = X + 8 + (W - 24) / 2;
      } else {
        fx = X + 8;
        y += 26;
      }
    } else {
      // i indexes WaveFields directly, because number fields come first in it.
      auto* n = new TNumberControl(X + 8, y, W - 16, f.Label, f.Min, f.Max);
      n->OnChange = [this, i](int32_t V, bool Final) {
        if (FSyncing) return;
        const auto& fl = WaveFields()[i];
        const int area = Editor.Area();
        Editor.ChangeSettings(std::string(fl.Key) + " of area " + std::to_string(area), [&](TStudioScene& S) {
          for (int a = S.AreaCount; a < area; ++a) S.Areas[static_cast<size_t>(a)] = TStudioEditor::NewAreaWave();
          S.AreaCount = std::max(S.AreaCount, area);
          fl.Set(S.Areas[static_cast<size_t>(area - 1)], V);
        });
        // While the slider is dragged Final is false, so the changes gather into one step that
        // ends on release or on Enter in the field.
        if (Final) Editor.EndSettingsGesture();
        UpdateTitle();
      };
      FWaveNumbers.push_back(n);
      y += 28;
    }
  }
  y += 34;
  FAxisRows = new Fl_Box(X + 8, y, W - 16, 18);
  FAxisRows->labelsize(12);
  FAxisRows->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  y += 20;
  // The warning's width leaves room on its right for the 112-pixel button.
  FSpeckWarning = new Fl_Box(X + 8, y, W - 136, 36);
  FSpeckWarning->labelsize(11);
  FSpeckWarning->labelcolor(fl_rgb_color(170, 20, 20));
  FSpeckWarning->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  FRemoveSpecks = new Fl_Button(X + W - 120, y + 4, 112, 24, "Remove specks");
  FRemoveSpecks->labelsize(12);
  FRemoveSpecks->tooltip("Deletes the parts of the area smaller than 1 % of its largest part");
  // The button removes specks from FSpeckArea, the area named in the warning, which may not be the
  // area the tab shows.
  Bind(FRemoveSpecks, [this] { MaskCommand("Removing specks...", [this] { return Editor.RemoveSpecks(FSpeckArea); }); });
  y += 40;
  auto* note = new Fl_Box(X + 8, y, W - 16, 30,
                          "Paint an area with the tools on the left; its waves are set here. Mirror reflects "
                          "the picture above the area's top row (the dashed axis).");
  note->labelsize(11);
  note->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  g->end();
}

void TStudioWindow::SyncWaterTab() {
  const TStudioScene& s = Editor.Scene;
  const int area = Editor.Area();
  // An area not yet in the scene shows default wave values, without adding the area.
  const qm::TWaveParam wave = area <= s.AreaCount ? s.Areas[static_cast<size_t>(area - 1)] : qm::TWaveParam{};
  // n and f walk the number controls and the check boxes in WaveFields order.
  size_t n = 0, f = 0;
  for (const auto& field : WaveFields()) {
    if (field.Flag)
      FWaveFlags[f++]->value(field.Get(wave));
    else
      FWaveNumbers[n++]->SetValue(field.Get(wave));
  }
  FWaterArea->value(area - 1);
  SyncAxisRows();
}

void TStudioWindow::SyncAxisRows() {
  const auto& shapes = Editor.Shapes();
  std::string rows = "Mirror axis rows:";
  for (size_t a = 0; a < shapes.size(); ++a)
    rows += "   " + std::to_string(a + 1) + ": " + (shapes[a].AxisRow < 0 ? "none" : std::to_string(shapes[a].AxisRow));
  // The warning names the tab's own area when it has specks, else the first area that has.
  FSpeckArea = 0;
  // Shapes must hold an entry for the current area.
  if (shapes[static_cast<size_t>(Editor.Area() - 1)].Specks > 0) FSpeckArea = Editor.Area();
  for (size_t a = 0; a < shapes.size() && FSpeckArea == 0; ++a)
    if (shapes[a].Specks > 0) FSpeckArea = static_cast<int>(a) + 1;
  std::string warning;
  if (FSpeckArea > 0) {
    const TAreaShape& s = shapes[static_cast<size_t>(FSpeckArea - 1)];
    warning = "Area " + std::to_string(FSpeckArea) + " has " + std::to_string(s.Specks) +
              (s.Specks == 1 ? " speck" : " specks") + " (" + std::to_string(s.SpeckPixels) +
              (s.SpeckPixels == 1 ? " pixel" : " pixels") + ") apart from its main body";
    // Specks above the main body raise the axis. The warning gives both rows, for example "its
    // axis is at row 12, without them row 40".
    if (s.AxisRow < s.BodyAxisRow)
      warning += ": its axis is at row " + std::to_string(s.AxisRow) + (s.Specks == 1 ? ", without it row " : ", without them row ") +
                 std::to_string(s.BodyAxisRow);
    warning += ".";
    FSpeckWarning->show();
    FRemoveSpecks->show();
  } else {
    FSpeckWarning->hide();
    FRemoveSpecks->hide();
  }
  // A widget with no label counts as empty text.
  const auto text = [](const Fl_Widget* W) { return std::string(W->label() ? W->label() : ""); };
  // When nothing changed, the labels are kept and no layout is written.
  if (rows == text(FAxisRows) && warning == text(FSpeckWarning)) return;
  FAxisRows->copy_label(rows.c_str());
  FSpeckWarning->copy_label(warning.c_str());
  // The end-to-end test reads the rows from the layout.
  WriteLayout();
}

}  // namespace qzstudio
