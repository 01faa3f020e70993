// The Objects tab: the objects list and the selected object's settings.
#include "FStudioWidgets.h"

#include "base/uPaths.h"

namespace qzstudio {

void TStudioWindow::BuildObjectsTab(int X, int Y, int W, int H) {
  auto* g = new Fl_Group(X, Y, W, H, "Objects");
  g->labelsize(12);
  g->hide();
  FObjectList = new Fl_Hold_Browser(X + 8, Y + 8, W - 110, 90);
  FObjectList->textsize(12);
  FObjectList->callback([](Fl_Widget* Wd, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    self->Editor.SelectedObject = static_cast<Fl_Hold_Browser*>(Wd)->value() - 1;
    self->RebuildObjectControls();
    self->FCanvas->redraw();
  }, this);
  const struct {
    const char* Label;
    int Id;
  } buttons[] = {{"Add...", 0}, {"Remove", 1}, {"Up", 2}, {"Down", 3}};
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
        if (f.empty() || !ed.HasScene()) return;
        const auto& p = ed.Scene.Picture;
        ed.SelectedObject = ed.Objects.Add(f, p.Width() / 2, p.Height() / 2, p.Width(), p.Height());
        ed.ObjectsEdited("Add object");
      } else if (label == "Remove") {
        if (sel < 0 || sel >= ed.Objects.Count()) return;
        ed.Objects.Remove(sel);
        ed.SelectedObject = std::min(sel, ed.Objects.Count() - 1);
        ed.ObjectsEdited("Remove object");
      } else {
        const int delta = label == "Up" ? -1 : 1;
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
  FObjectScroll = new Fl_Scroll(X + 4, Y + 132, W - 8, H - 136);
  FObjectScroll->type(Fl_Scroll::VERTICAL);
  FObjectScroll->end();
  g->end();
}

void TStudioWindow::RebuildObjectControls() {
  FObjectScroll->clear();
  FObjectControls.clear();
  TStudioEditor& ed = Editor;
  const int sel = ed.SelectedObject;
  FObjectFile->value(sel >= 0 && sel < ed.Objects.Count() ? ed.Objects.Item(sel).FileName.c_str() : "");
  if (sel < 0 || sel >= ed.Objects.Count()) {
    FObjectScroll->redraw();
    return;
  }
  const TStudioObject& o = ed.Objects.Item(sel);
  const bool gif = o.Type == "GIF";
  FObjectScroll->begin();
  int y = FObjectScroll->y() + 4;
  const int x = FObjectScroll->x() + 4, w = FObjectScroll->w() - 24;
  for (const TObjectSetting& s : ObjectSettings()) {
    if ((s.GifOnly && !gif) || (s.ImgOnly && gif)) continue;
    const TObjectSetting* setting = &s;
    if (!s.Choices.empty()) {
      auto* c = new Fl_Choice(x + 150, y, w - 150, 22);
      auto* l = new Fl_Box(x, y, 150, 22, s.Label);
      l->labelsize(12);
      l->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
      c->textsize(12);
      for (const char* name : s.Choices) {
        // Menu paths treat '/' specially; show it as a plain character.
        std::string item;
        for (const char* p = name; *p; ++p) {
          if (*p == '/' || *p == '\\' || *p == '&' || *p == '_') item += '\\';
          item += *p;
        }
        c->add(item.c_str());
      }
      c->value(std::clamp(o.Get(s.Key) - s.Min, 0, static_cast<int>(s.Choices.size()) - 1));
      c->callback([](Fl_Widget* Wd, void* D) {
        auto* self = static_cast<TStudioWindow*>(D);
        for (auto& [st, wdg] : self->FObjectControls)
          if (wdg == Wd) {
            TStudioEditor& e = self->Editor;
            e.Objects.Item(e.SelectedObject).Set(st->Key, st->Min + static_cast<Fl_Choice*>(Wd)->value());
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
    y += 26;
  }
  FObjectScroll->end();
  FObjectScroll->scroll_to(0, 0);
  FObjectScroll->redraw();
}

void TStudioWindow::SyncObjectsTab() {
  // The objects list, kept as it is while it shows the same objects.
  std::vector<std::string> lines;
  for (int32_t i = 0; i < Editor.Objects.Count(); ++i) {
    const TStudioObject& o = Editor.Objects.Item(i);
    lines.push_back(std::to_string(i) + "  " + o.Type + "  " + qm::ExtractFileName(o.FileName));
  }
  bool same = FObjectList->size() == static_cast<int>(lines.size());
  for (size_t i = 0; same && i < lines.size(); ++i) same = lines[i] == FObjectList->text(static_cast<int>(i) + 1);
  if (!same) {
    FObjectList->clear();
    for (const std::string& l : lines) FObjectList->add(l.c_str());
  }
  if (Editor.SelectedObject >= 0) FObjectList->value(Editor.SelectedObject + 1);
  if (!same || FObjectControls.empty() != (Editor.SelectedObject < 0)) RebuildObjectControls();
}

}  // namespace qzstudio
