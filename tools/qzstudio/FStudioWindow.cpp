// The editor's window, built with FLTK: its frame, layout and timer, and RunStudio.
// Provides: RunStudio: a resizable window with a menu bar, a tool column, the canvas, the live
// preview driven by a 32 ms timer, and tabs for the water areas, the scene and weather, the
// objects and the sounds; each panel is built in a file of its own (see FStudioWidgets.h).
// The canvas and the preview take whatever the window gives; the tool column and the tabs
// keep their size, so every control stays where it was, moved only.
// Leaves out: drag and drop of files.
#include "FStudioWidgets.h"
#include "FStudioWindow.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/uPaths.h"
#include "sys/uSysFiles.h"
#include "base/uStageLog.h"
#include "platform/sdl/uMessageBox.h"
#include "platform/sdl/uSignals.h"
#include "uToolCommon.h"

namespace qzstudio {

TStudioWindow::TStudioWindow() : Fl_Double_Window(WinW, WinH, AppName) {
  BuildMenu();
  BuildTools();
  FCanvas = new TCanvas(ToolW, MenuH, RightX - ToolW, WinH - MenuH, *this);
  BuildPreview();
  BuildTabs();
  // Only what lies across this box grows: the canvas (in both directions) and the preview (in
  // height); the tool column below it and the controls right of and under the preview move.
  auto* grow = new Fl_Box(ToolW, MenuH + 6, RightX - ToolW, PreviewH);
  grow->box(FL_NO_BOX);
  resizable(grow);
  FGrow = grow;
  end();
  size_range(MinWinW, MinWinH);
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_work_area(sx, sy, sw, sh);
  // Room for the window manager's frame, which FLTK cannot know before the window is shown.
  const int fw = std::clamp(sw - 16, MinWinW, WinW), fh = std::clamp(sh - 40, MinWinH, WinH);
  if (fw != WinW || fh != WinH) size(fw, fh);
  callback([](Fl_Widget*, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    // Escape closes FLTK windows by default; only the close button and Quit should.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    if (self->ConfirmDiscard()) self->hide();
  }, this);
  const char* timing = std::getenv("QZSTUDIO_TIMING");
  FTiming = timing && std::string(timing) == "1";
  if (const char* layout = std::getenv("QZSTUDIO_LAYOUT")) FLayoutFile = layout;
  if (const char* values = std::getenv("QZSTUDIO_VALUES")) FValuesFile = values;
  Fl::add_timeout(FrameSeconds, OnTick, this);
  SyncControls();
  UpdateTitle();
}

TStudioWindow::~TStudioWindow() {
  Fl::remove_timeout(OnTick, this);
  // Test runs still going end with the editor, each in order, before their folders go.
  for (const TTestRun& t : FTests) {
    qm::SysEndProgram(t.Pid, 5000);
    std::error_code ec;
    std::filesystem::remove_all(t.Folder, ec);
  }
}

void TStudioWindow::WriteLayout() const {
  if (FLayoutFile.empty()) return;
  const std::string tmp = FLayoutFile + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return;
  std::fprintf(f, "window %d %d %d %d -\n", x(), y(), w(), h());
  // Coordinates are the window's; a scroll's contents are left out, as it scrolls them, and so
  // are a list's own scroll bars, which it places as it draws.
  std::function<void(const Fl_Group&)> walk = [&](const Fl_Group& G) {
    for (int i = 0; i < G.children(); ++i) {
      const Fl_Widget* c = G.child(i);
      if (c == FGrow) continue;
      const char* role = c == FCanvas                          ? "canvas"
                         : c == FPreview                       ? "preview"
                         : c == FToolColumn                    ? "column"
                         : dynamic_cast<const Fl_Menu_Bar*>(c) ? "menu"
                                                               : "control";
      std::string label = c->label() && *c->label() ? c->label() : "-";
      std::replace(label.begin(), label.end(), '\n', ' ');
      std::fprintf(f, "%s %d %d %d %d %s\n", role, c->x(), c->y(), c->w(), c->h(), label.c_str());
      const Fl_Group* g = const_cast<Fl_Widget*>(c)->as_group();
      if (g && !dynamic_cast<const Fl_Scroll*>(g) && !dynamic_cast<const Fl_Browser_*>(g)) walk(*g);
    }
  };
  walk(*this);
  std::fclose(f);
  std::rename(tmp.c_str(), FLayoutFile.c_str());
}

void TStudioWindow::WriteValues() const {
  if (FValuesFile.empty()) return;
  const std::string tmp = FValuesFile + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return;
  auto line = [&](std::string Label, std::string Value) {
    std::replace(Label.begin(), Label.end(), '\n', ' ');
    std::replace(Value.begin(), Value.end(), '\n', ' ');
    std::fprintf(f, "%s\t%s\n", Label.c_str(), Value.c_str());
  };
  // A control without a label of its own is named by the label on its left in the same row,
  // as a reader names it.
  auto nameOf = [](const Fl_Group& G, const Fl_Widget& C) -> std::string {
    if (C.label() && *C.label()) return C.label();
    for (int i = 0; i < G.children(); ++i) {
      const Fl_Widget* b = G.child(i);
      if (dynamic_cast<const Fl_Box*>(b) && b->label() && *b->label() && b->y() == C.y() && b->x() + b->w() <= C.x())
        return b->label();
    }
    return {};
  };
  std::function<void(const Fl_Group&)> walk = [&](const Fl_Group& G) {
    for (int i = 0; i < G.children(); ++i) {
      const Fl_Widget* c = G.child(i);
      if (const auto* n = dynamic_cast<const TNumberControl*>(c)) {
        line(n->Caption(), std::to_string(n->Value()));
        continue;
      }
      const std::string name = nameOf(G, *c);
      if (const auto* in = dynamic_cast<const Fl_Input_*>(c)) {
        if (!name.empty()) line(name, in->value());
      } else if (const auto* ch = dynamic_cast<const Fl_Choice*>(c)) {
        const Fl_Menu_Item* m = ch->mvalue();
        if (!name.empty()) line(name, m && m->label() ? m->label() : "");
      } else if (const auto* br = dynamic_cast<const Fl_Hold_Browser*>(c)) {
        const int v = br->value();
        line("list", v > 0 && br->text(v) ? br->text(v) : "");
      } else if (const auto* bt = dynamic_cast<const Fl_Button*>(c)) {
        if (!name.empty()) line(name, std::to_string(bt->value()));
      } else if (const auto* va = dynamic_cast<const Fl_Valuator*>(c)) {
        if (!name.empty()) line(name, std::to_string(static_cast<long>(std::lround(va->value()))));
      } else if (const auto* bar = dynamic_cast<const Fl_Menu_Bar*>(c)) {
        for (int k = 0; k < bar->size(); ++k) {
          const Fl_Menu_Item& it = bar->menu()[k];
          if (it.label() && !it.submenu()) line(std::string("menu ") + it.label(), it.active() ? "active" : "inactive");
        }
      }
      if (const Fl_Group* g = const_cast<Fl_Widget*>(c)->as_group()) walk(*g);
    }
  };
  walk(*this);
  std::fclose(f);
  std::rename(tmp.c_str(), FValuesFile.c_str());
}

int TStudioWindow::handle(int Event) {
  // Single keys choose tools and areas, unless a text field has the keyboard.
  if (Event == FL_SHORTCUT && !Fl::event_state(FL_CTRL | FL_ALT) && !dynamic_cast<Fl_Input_*>(Fl::focus())) {
    const int k = Fl::event_key();
    const struct {
      int Key;
      TTool Tool;
    } keys[] = {{'b', TTool::Brush}, {'e', TTool::Eraser}, {'r', TTool::Rectangle}, {'p', TTool::Polygon},
                {'f', TTool::Fill},  {'c', TTool::SelectColour}, {'o', TTool::PlaceObject}, {'m', TTool::MoveArea}};
    for (const auto& e : keys)
      if (k == e.Key) {
        SetTool(e.Tool);
        return 1;
      }
    if (k >= '1' && k <= '4') {
      Editor.SetArea(k - '0');
      SyncControls();
      return 1;
    }
  }
  return Fl_Double_Window::handle(Event);
}

void TStudioWindow::SyncControls() {
  FSyncing = true;
  SyncTools();
  SyncPreview();
  SyncWaterTab();
  SyncSceneTab();
  SyncSoundsTab();
  SyncObjectsTab();
  FSyncing = false;
  UpdateTitle();
  UpdateMenu();
}

void TStudioWindow::UpdateTitle() {
  std::string t = AppName;
  if (Editor.HasScene()) {
    const std::string& o = Editor.Scene.Folder().empty() ? Editor.Scene.Origin() : Editor.Scene.Folder();
    t.clear();
    if (Editor.Scene.Modified) t += '*';
    t += qm::ExtractFileName(Trim(o));
    t += " - ";
    t += AppName;
  }
  if (t != (label() ? label() : "")) copy_label(t.c_str());
  // Every change ends here, a single control's included.
  WriteValues();
}

void TStudioWindow::OnTick(void* Data) {
  auto* self = static_cast<TStudioWindow*>(Data);
  Fl::repeat_timeout(FrameSeconds, OnTick, Data);
  self->FPreview->Frame = self->Editor.Preview.RenderFrame();
  self->FPreview->redraw();
  if (self->FTiming && self->FPreview->Frame) {
    const uint64_t now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now().time_since_epoch())
                                                   .count());
    if (self->FSecondStart == 0) self->FSecondStart = now;
    ++self->FSecondFrames;
    if (now - self->FSecondStart >= 1000) {
      std::fprintf(stderr, "preview: %.1f frames a second\n", self->FSecondFrames * 1000.0 / (now - self->FSecondStart));
      self->FSecondStart = now;
      self->FSecondFrames = 0;
    }
  }
  // Test runs that ended leave no files behind.
  for (size_t i = 0; i < self->FTests.size();) {
    if (qm::SysProgramEnded(self->FTests[i].Pid)) {
      std::error_code ec;
      std::filesystem::remove_all(self->FTests[i].Folder, ec);
      self->FTests.erase(self->FTests.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

namespace {

// A termination signal closes every window, a dialog's included, so that the editor ends in
// order: its unpacked copies and test runs go with it.
void WatchTermination(void*) {
  if (!qm::TerminationRequested()) {
    Fl::repeat_timeout(0.1, WatchTermination);
    return;
  }
  while (Fl_Window* w = Fl::first_window()) w->hide();
}

}  // namespace

int RunStudio(const std::string& Path) {
  qm::InstallTerminationSignals();
  // What an editor killed earlier left in the temporary folder.
  qzscene::RemoveAbandonedTempFolders();
  if (!qm::OpenFltkDisplay()) {
    std::fprintf(stderr, "qzstudio: no X display to show the editor on\n");
    return 1;
  }
  qm::StageMark("X display opened");
  Fl::visual(FL_RGB);
  Fl::scheme("gtk+");
  auto window = std::make_unique<TStudioWindow>();
  qm::StageMark("window built");
  window->show();
  window->WriteLayout();
  qm::StageMark("window shown");
  Fl::add_timeout(0.1, WatchTermination);
  if (!Path.empty()) {
    window->OpenPath(Path);
    qm::StageMark("file opened");
  }
  const int rc = Fl::run();
  window.reset();
  return rc;
}

}  // namespace qzstudio
