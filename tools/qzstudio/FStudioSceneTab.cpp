// The Scene tab: title, description, thumbnail and the weather.
#include "FStudioWidgets.h"

namespace qzstudio {

// Builds the Scene tab, hidden at first. Each control's callback writes the scene through
// ChangeSettings and updates the title.
void TStudioWindow::BuildSceneTab(int X, int Y, int W, int H) {
  auto* g = new Fl_Group(X, Y, W, H, "Scene");
  g->labelsize(12);
  g->hide();
  FTitle = new Fl_Input(X + 90, Y + 8, W - 100, 22, "Title");
  FTitle->labelsize(12);
  FTitle->textsize(12);
  // Reports every keystroke, so the title is stored as it is typed. The callback returns while
  // FSyncing is set, so filling the field from the scene records no edit.
  FTitle->when(FL_WHEN_CHANGED);
  FTitle->callback([](Fl_Widget* Wd, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    if (self->FSyncing) return;
    const std::string v = static_cast<Fl_Input*>(Wd)->value();
    self->Editor.ChangeSettings("Title", [&](TStudioScene& S) { S.Title = v; });
    self->UpdateTitle();
  }, this);
  FDescription = new Fl_Multiline_Input(X + 90, Y + 36, W - 100, 60, "Description");
  FDescription->labelsize(12);
  FDescription->textsize(12);
  FDescription->when(FL_WHEN_CHANGED);
  FDescription->callback([](Fl_Widget* Wd, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    if (self->FSyncing) return;
    const std::string v = static_cast<Fl_Multiline_Input*>(Wd)->value();
    self->Editor.ChangeSettings("Description", [&](TStudioScene& S) { S.Description = v; });
    self->UpdateTitle();
  }, this);
  // Read only: the file is set by Choose... and cleared by Made, and an empty name shows as made
  // from the picture.
  FThumbnail = new Fl_Output(X + 90, Y + 102, W - 250, 22, "Thumbnail");
  FThumbnail->labelsize(12);
  FThumbnail->textsize(12);
  auto* choose = new Fl_Button(X + W - 155, Y + 102, 70, 22, "Choose...");
  choose->labelsize(12);
  choose->callback([](Fl_Widget*, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    const std::string f = self->PickFile("Thumbnail picture", "Pictures (*.{jpg,jpeg,png})", self->FLastDir, false);
    if (f.empty()) return;
    self->Editor.ChangeSettings("Thumbnail", [&](TStudioScene& S) { S.ThumbnailFile = f; });
    self->SyncControls();
  }, this);
  auto* fromPic = new Fl_Button(X + W - 80, Y + 102, 70, 22, "Made");
  fromPic->tooltip("Make the thumbnail from the picture");
  fromPic->labelsize(12);
  fromPic->callback([](Fl_Widget*, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    // Clearing the file name makes the thumbnail come from the picture.
    self->Editor.ChangeSettings("Thumbnail", [&](TStudioScene& S) { S.ThumbnailFile.clear(); });
    self->SyncControls();
  }, this);
  int y = Y + 140;
  auto* wl = new Fl_Box(X + 8, y, W - 16, 20, "Weather");
  wl->labelfont(FL_HELVETICA_BOLD);
  wl->labelsize(12);
  wl->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  y += 24;
  FWeatherKind = new Fl_Choice(X + 90, y, 120, 22, "Kind");
  FWeatherKind->labelsize(12);
  FWeatherKind->textsize(12);
  FWeatherKind->add("None|Snow|Rain");
  FWeatherKind->callback([](Fl_Widget* Wd, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    if (self->FSyncing) return;
    // Entry 0 is None, 1 Snow and 2 Rain, in the order added above.
    const int k = static_cast<Fl_Choice*>(Wd)->value();
    self->Editor.ChangeSettings("Weather", [&](TStudioScene& S) {
      S.Weather.Kind = k;
      // A first snow or rain gets a visible count and the usual speed, angle and length.
      if (k > 0 && S.Weather.Count == 0) S.Weather.Count = 200;
      if (k > 0 && S.Weather.SpeedIndex == 0) S.Weather.SpeedIndex = 10;
      if (k == 2 && S.Weather.Angle == 0) S.Weather.Angle = 90;
      if (k == 2 && S.Weather.Length == 0) S.Weather.Length = 10;
    });
    // A kind change is a single step, so it ends the settings gesture at once.
    self->Editor.EndSettingsGesture();
    self->SyncControls();
    self->UpdateTitle();
  }, this);
  y += 30;
  const auto& fields = WeatherFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    auto* n = new TNumberControl(X + 8, y, W - 16, fields[i].Label, fields[i].Min, fields[i].Max);
    // Each control keeps its index into WeatherFields(). FWeatherNumbers is filled in the same
    // order, which SyncSceneTab relies on.
    n->OnChange = [this, i](int32_t V, bool Final) {
      if (FSyncing) return;
      Editor.ChangeSettings(std::string("Weather ") + WeatherFields()[i].Key,
                            [&](TStudioScene& S) { WeatherFields()[i].Set(S.Weather, V); });
      // Values in between write the scene but keep the gesture open; only a Final value ends it.
      if (Final) Editor.EndSettingsGesture();
      UpdateTitle();
    };
    FWeatherNumbers.push_back(n);
    y += 28;
  }
  g->end();
}

// Shows the scene's settings in the tab's controls.
void TStudioWindow::SyncSceneTab() {
  const TStudioScene& s = Editor.Scene;
  // The text is replaced only when it differs from the scene, so a field being typed in keeps its
  // text as typed.
  if (std::string(FTitle->value()) != s.Title) FTitle->value(s.Title.c_str());
  if (std::string(FDescription->value()) != s.Description) FDescription->value(s.Description.c_str());
  FThumbnail->value(s.ThumbnailFile.empty() ? "(made from the picture)" : s.ThumbnailFile.c_str());
  // A stored kind outside 0 to 2 shows as the nearest entry; the stored value itself is left as it
  // is.
  FWeatherKind->value(std::clamp(s.Weather.Kind, 0, 2));
  for (size_t i = 0; i < FWeatherNumbers.size(); ++i) FWeatherNumbers[i]->SetValue(WeatherFields()[i].Get(s.Weather));
}

}  // namespace qzstudio
