// The Objects tab: the objects list and the selected object's settings. Settings that do
// nothing are not shown (their stored values stay), colours are shown and typed as #RRGGBB,
// and the controls follow the object while it is dragged on the picture.
#include "FStudioWidgets.h"

#include <FL/Fl_Color_Chooser.H>
#include <FL/fl_ask.H>

#include "base/uPaths.h"
#include "objects/uObject.h"
#include "uStudioColor.h"

namespace qzstudio {

namespace {

// A colour setting: its label, the colour as #RRGGBB to read and type, and a swatch that
// opens a colour chooser.
class TColourControl : public Fl_Group {
 public:
  // The label takes the first 150 pixels, the #RRGGBB text the next 90 and the swatch button 60
  // more from X + 246, so the row is 306 pixels wide whatever W is.
  TColourControl(int X, int Y, int W, const char* Label)
      : Fl_Group(X, Y, W, 22), FLabel(X, Y, 150, 22, Label), FText(X + 150, Y, 90, 22), FSwatch(X + 246, Y, 60, 22, "Pick...") {
    FLabel.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    FLabel.labelsize(12);
    FText.textsize(12);
    FText.tooltip("#RRGGBB, as in picture editors (#FF0000 is red)");
    // The text is read only on Enter or when the field is left, so a half-typed colour such as
    // #FF0 is never parsed and stored.
    FText.when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
    FText.callback(OnText, this);
    FSwatch.labelsize(12);
    FSwatch.box(FL_BORDER_BOX);
    FSwatch.callback(OnPick, this);
    end();
  }
  // Shows a value without calling OnChange, so SyncObjectControls can refresh the control from the
  // object without recording an edit.
  void SetValue(int32_t Stored) {
    FStored = Stored;
    FText.value(ColorToText(Stored).c_str());
    // The colour a still picture keys out, a system colour's included.
    const uint32_t argb = qm::WinColorToArgb(static_cast<uint32_t>(Stored));
    const uint8_t r = static_cast<uint8_t>(argb >> 16), g = static_cast<uint8_t>(argb >> 8), b = static_cast<uint8_t>(argb);
    FSwatch.color(fl_rgb_color(r, g, b));
    // A weighted brightness from 0 to 2550 picks the label colour so it stays readable. Pure blue
    // (0, 0, 255) gives 255, below 1280, so it gets a white label; yellow (255, 255, 0) gives 2295
    // and gets a black one.
    FSwatch.labelcolor(r * 3 + g * 6 + b < 1280 ? FL_WHITE : FL_BLACK);
    FSwatch.redraw();
  }
  std::function<void(int32_t)> OnChange;

 private:
  // Called on Enter or on leaving the text, after the typed text has been parsed by ColorFromText.
  static void OnText(Fl_Widget*, void* D) {
    auto* self = static_cast<TColourControl*>(D);
    const std::optional<int32_t> v = ColorFromText(self->FText.value());
    if (!v) {
      // Not a colour: what is stored stays, and shows again.
      fl_beep();
      self->SetValue(self->FStored);
      return;
    }
    self->Take(*v);
  }
  static void OnPick(Fl_Widget*, void* D) {
    auto* self = static_cast<TColourControl*>(D);
    const uint32_t argb = qm::WinColorToArgb(static_cast<uint32_t>(self->FStored));
    uchar r = static_cast<uchar>(argb >> 16), g = static_cast<uchar>(argb >> 8), b = static_cast<uchar>(argb);
    // The chooser opens at the colour the swatch shows. When the chooser is cancelled, nothing is
    // stored or reported.
    if (!fl_color_chooser("Chosen colour", r, g, b, 2)) return;
    self->Take(ColorOfParts(r, g, b));
  }
  // OnChange runs only when the value really differs, so entering the stored colour again reports
  // nothing.
  void Take(int32_t V) {
    const bool changed = V != FStored;
    SetValue(V);
    if (changed && OnChange) OnChange(V);
  }
  Fl_Box FLabel;
  Fl_Input FText;
  Fl_Button FSwatch;
  int32_t FStored = 0;
};

// Menu paths treat '/' and a few more specially; a choice shows them as plain characters.
std::string MenuText(const char* Name) {
  std::string item;
  for (const char* p = Name; *p; ++p) {
    if (*p == '/' || *p == '\\' || *p == '&' || *p == '_') item += '\\';
    item += *p;
  }
  return item;
}

}  // namespace

// Builds the list, its four buttons, the picture field and an empty scroll area that
// RebuildObjectControls fills. The group starts hidden.
void TStudioWindow::BuildObjectsTab(int X, int Y, int W, int H) {
  auto* g = new Fl_Group(X, Y, W, H, "Objects");
  g->labelsize(12);
  g->hide();
  FObjectList = new Fl_Hold_Browser(X + 8, Y + 8, W - 110, 90);
  FObjectList->textsize(12);
  FObjectList->callback([](Fl_Widget* Wd, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    // The browser counts its lines from 1 and gives 0 when none is selected, so subtracting one
    // yields -1 for no selection.
    self->Editor.SelectedObject = static_cast<Fl_Hold_Browser*>(Wd)->value() - 1;
    self->SyncControls();
    self->FCanvas->redraw();
  }, this);
  const struct {
    const char* Label;
    int Id;
  } buttons[] = {{"Add...", 0}, {"Remove", 1}, {"Up", 2}, {"Down", 3}};
  // All four buttons share one callback that tells them apart by their label text, so a label
  // changed here must also change in the string tests below.
  for (int i = 0; i < 4; ++i) {
    auto* b = new Fl_Button(X + W - 96, Y + 8 + i * 23, 88, 21, buttons[i].Label);
    b->labelsize(12);
    b->callback([](Fl_Widget* Wd, void* D) {
      auto* self = static_cast<TStudioWindow*>(D);
      TStudioEditor& ed = self->Editor;
      const std::string label = Wd->label();
      const int sel = ed.SelectedObject;
      if (label == "Add...") {
        const std::string f =
            self->PickFile("Object picture", "Pictures (*.{gif,png,jpg,jpeg,bmp})", self->FLastDir, false);
        // A cancelled file pick, or no scene open, returns before anything changes.
        if (f.empty() || !ed.HasScene()) return;
        const auto& p = ed.Scene.Picture;
        // The new object is given the picture's centre and its full width and height, and the
        // index Add returns becomes the selection.
        ed.SelectedObject = ed.Objects.Add(f, p.Width() / 2, p.Height() / 2, p.Width(), p.Height());
        ed.ObjectsEdited("Add object");
      } else if (label == "Remove") {
        if (sel < 0 || sel >= ed.Objects.Count()) return;
        ed.Objects.Remove(sel);
        // The selection stays at the same place, or moves to the new last object. Removing index 2
        // of 3 leaves 2 objects, so min(2, 1) selects 1; removing the only object leaves -1.
        ed.SelectedObject = std::min(sel, ed.Objects.Count() - 1);
        ed.ObjectsEdited("Remove object");
      } else {
        const int delta = label == "Up" ? -1 : 1;
        // When Move refuses, such as Up on the first object, the selection and the list stay as
        // they are.
        if (sel < 0 || !ed.Objects.Move(sel, delta)) return;
        ed.SelectedObject = sel + delta;
        ed.ObjectsEdited("Move object in the list");
      }
      ed.EndSettingsGesture();
      self->SyncControls();
      self->FCanvas->redraw();
    }, this);
  }
  FObjectFile = new Fl_Output(X + 60, Y + 104, W - 68, 22, "Picture");
  FObjectFile->labelsize(12);
  FObjectFile->textsize(12);
  // The scroll area is closed at once so later widgets do not land in it; RebuildObjectControls
  // opens it again with begin().
  FObjectScroll = new Fl_Scroll(X + 4, Y + 132, W - 8, H - 136);
  FObjectScroll->type(Fl_Scroll::VERTICAL);
  FObjectScroll->end();
  g->end();
}

// Deletes every setting control and builds new ones for the selected object. FControlsFor records
// which object they belong to, which SyncObjectsTab compares to choose between rebuilding and a
// value refresh.
void TStudioWindow::RebuildObjectControls() {
  FObjectScroll->clear();
  FObjectControls.clear();
  TStudioEditor& ed = Editor;
  const int sel = ed.SelectedObject;
  FControlsFor = sel;
  FObjectFile->value(sel >= 0 && sel < ed.Objects.Count() ? ed.Objects.Item(sel).FileName.c_str() : "");
  if (sel < 0 || sel >= ed.Objects.Count()) {
    FObjectScroll->redraw();
    return;
  }
  const TStudioObject& o = ed.Objects.Item(sel);
  // Only a GIF object gets the GifOnly settings, and only other objects get the ImgOnly ones.
  const bool gif = o.Type == "GIF";
  FObjectScroll->begin();
  int y = FObjectScroll->y() + 4;
  const int x = FObjectScroll->x() + 4, w = FObjectScroll->w() - 24;
  for (const TObjectSetting& s : ObjectSettings()) {
    // Skipped settings get no control, so nothing here writes their stored values.
    if ((s.GifOnly && !gif) || (s.ImgOnly && gif) || s.Hidden) continue;
    // The callbacks keep this pointer, so the settings list must outlive the controls built from
    // it.
    const TObjectSetting* setting = &s;
    // The kind of control is chosen in this order: colour, then a list of choices, then a check
    // box for a 0 to 1 range, else a number.
    if (s.Colour) {
      auto* c = new TColourControl(x, y, w, s.Label);
      c->SetValue(o.Get(s.Key));
      c->OnChange = [this, setting](int32_t V) {
        TStudioEditor& e = Editor;
        // Returns when no object is validly selected, so no setting is written.
        if (e.SelectedObject < 0 || e.SelectedObject >= e.Objects.Count()) return;
        e.Objects.Item(e.SelectedObject).Set(setting->Key, V);
        e.Objects.Touch();
        e.ObjectsEdited(std::string("Object ") + setting->Key);
        e.EndSettingsGesture();
        UpdateTitle();
      };
      FObjectControls.emplace_back(setting, c);
    } else if (!s.Choices.empty()) {
      // The choice sits right of a separate 150-pixel label box, lined up with the other rows.
      auto* c = new Fl_Choice(x + 150, y, w - 150, 22);
      auto* l = new Fl_Box(x, y, 150, 22, s.Label);
      l->labelsize(12);
      l->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
      c->textsize(12);
      // Each name goes through MenuText so that names with '/' or '&' show as written.
      for (const auto& [value, name] : OfferedChoices(s)) c->add(MenuText(name).c_str());
      c->value(OfferedChoiceIndex(s, o.Get(s.Key)));
      c->callback([](Fl_Widget* Wd, void* D) {
        auto* self = static_cast<TStudioWindow*>(D);
        // The callback's data is the window, so it finds its own setting by searching
        // FObjectControls for the widget that called.
        for (auto& [st, wdg] : self->FObjectControls)
          if (wdg == Wd) {
            TStudioEditor& e = self->Editor;
            const auto offered = OfferedChoices(*st);
            const int index = static_cast<Fl_Choice*>(Wd)->value();
            // Index -1 means no entry is chosen; such a call changes nothing.
            if (index < 0 || index >= static_cast<int>(offered.size())) return;
            TStudioObject& item = e.Objects.Item(e.SelectedObject);
            // The entry the stored value already shows under changes nothing (Motion 8 stays 8).
            if (OfferedChoiceIndex(*st, item.Get(st->Key)) == index) return;
            item.Set(st->Key, offered[static_cast<size_t>(index)].first);
            e.Objects.Touch();
            e.ObjectsEdited(std::string("Object ") + st->Key);
            e.EndSettingsGesture();
            self->FCanvas->redraw();
            self->UpdateTitle();
          }
      }, this);
      FObjectControls.emplace_back(setting, c);
    } else if (s.Min == 0 && s.Max == 1) {
      auto* c = new Fl_Check_Button(x, y, w, 22, s.Label);
      c->labelsize(12);
      c->value(o.Get(s.Key) != 0);
      c->callback([](Fl_Widget* Wd, void* D) {
        auto* self = static_cast<TStudioWindow*>(D);
        for (auto& [st, wdg] : self->FObjectControls)
          if (wdg == Wd) {
            TStudioEditor& e = self->Editor;
            e.Objects.Item(e.SelectedObject).Set(st->Key, static_cast<Fl_Check_Button*>(Wd)->value());
            e.Objects.Touch();
            e.ObjectsEdited(std::string("Object ") + st->Key);
            e.EndSettingsGesture();
            self->UpdateTitle();
          }
      }, this);
      FObjectControls.emplace_back(setting, c);
    } else {
      auto* n = new TNumberControl(x, y, w, s.Label, s.Min, s.Max);
      n->SetValue(o.Get(s.Key));
      // Every value is written at once. Only a Final one ends the settings gesture, so values in
      // between keep the gesture open.
      n->OnChange = [this, setting](int32_t V, bool Final) {
        TStudioEditor& e = Editor;
        if (e.SelectedObject < 0 || e.SelectedObject >= e.Objects.Count()) return;
        e.Objects.Item(e.SelectedObject).Set(setting->Key, V);
        e.Objects.Touch();
        e.ObjectsEdited(std::string("Object ") + setting->Key);
        if (Final) e.EndSettingsGesture();
        FCanvas->redraw();
        UpdateTitle();
      };
      FObjectControls.emplace_back(setting, n);
    }
    // Each setting takes a 26-pixel row, so the scroll area's content grows with the number of
    // settings shown.
    y += 26;
  }
  FObjectScroll->end();
  // A newly built set of controls starts scrolled to the top.
  FObjectScroll->scroll_to(0, 0);
  FObjectScroll->redraw();
}

// Refreshes the controls' values from the object without rebuilding them, such as while it is
// dragged on the picture or after an undo. The control's kind is found by dynamic_cast.
void TStudioWindow::SyncObjectControls() {
  const int sel = Editor.SelectedObject;
  if (sel < 0 || sel >= Editor.Objects.Count()) return;
  const TStudioObject& o = Editor.Objects.Item(sel);
  for (auto& [s, w] : FObjectControls) {
    const int32_t v = o.Get(s->Key);
    if (auto* c = dynamic_cast<TColourControl*>(w))
      c->SetValue(v);
    else if (auto* n = dynamic_cast<TNumberControl*>(w))
      n->SetValue(v);
    else if (auto* ch = dynamic_cast<Fl_Choice*>(w))
      ch->value(OfferedChoiceIndex(*s, v));
    else if (auto* b = dynamic_cast<Fl_Check_Button*>(w))
      b->value(v != 0);
  }
}

void TStudioWindow::SyncObjectsTab() {
  // The objects list, kept as it is while it shows the same objects.
  std::vector<std::string> lines;
  for (int32_t i = 0; i < Editor.Objects.Count(); ++i) {
    const TStudioObject& o = Editor.Objects.Item(i);
    lines.push_back(std::to_string(i) + "  " + o.Type + "  " + qm::ExtractFileName(o.FileName));
  }
  bool same = FObjectList->size() == static_cast<int>(lines.size());
  // Browser lines count from 1, hence the offset against the vector's index.
  for (size_t i = 0; same && i < lines.size(); ++i) same = lines[i] == FObjectList->text(static_cast<int>(i) + 1);
  if (!same) {
    FObjectList->clear();
    for (const std::string& l : lines) FObjectList->add(l.c_str());
  }
  // A list line is the object's index plus one.
  if (Editor.SelectedObject >= 0) FObjectList->value(Editor.SelectedObject + 1);
  // Rebuilds when the list text changed or another object is selected; otherwise the existing
  // controls only take new values.
  if (!same || FControlsFor != Editor.SelectedObject)
    RebuildObjectControls();
  else
    SyncObjectControls();  // an object dragged on the picture, an undo
}

}  // namespace qzstudio
