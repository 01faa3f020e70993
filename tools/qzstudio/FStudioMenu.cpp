// The menu bar and what its commands do.
#include "FStudioWidgets.h"
#include "FStudioBusy.h"

#include "uWindowsProgram.h"

namespace qzstudio {

namespace {

// About what turning costs per picture pixel (the picture, the mask, the preview started
// again), to tell whether it takes long enough to say so.
constexpr double TurnNanosPerPixel = 40;

enum TMenuId {
  MNew = 1, MOpen, MSave, MSaveAs, MBuild, MBuildWin, MInstall, MTestWindow, MTestFull, MQuit, MUndo, MRedo,
  MZoomIn, MZoomOut, MFit, MRotateLeft, MRotateRight, MFlip,
};

struct TMenuData {
  TStudioWindow* Window;
  int Id;
};

// A menu bar that lets the window bring its commands up to date before a menu opens, by the
// pointer or by a key.
class TMenuBar : public Fl_Menu_Bar {
 public:
  TMenuBar(int X, int Y, int W, int H, std::function<void()> BeforeOpen)
      : Fl_Menu_Bar(X, Y, W, H), FBeforeOpen(std::move(BeforeOpen)) {}
  int handle(int Event) override {
    if (Event == FL_PUSH || Event == FL_SHORTCUT) FBeforeOpen();
    return Fl_Menu_Bar::handle(Event);
  }

 private:
  std::function<void()> FBeforeOpen;
};

}  // namespace

void TStudioWindow::BuildMenu() {
  auto* bar = new TMenuBar(0, 0, WinW, MenuH, [this] { UpdateMenu(); });
  FMenuBar = bar;
  static std::vector<std::unique_ptr<TMenuData>> data;
  auto add = [&](const char* Path, int Shortcut, int Id, int Flags = 0) {
    data.push_back(std::make_unique<TMenuData>(TMenuData{this, Id}));
    return bar->add(Path, Shortcut, OnMenu, data.back().get(), Flags);
  };
  add("&File/&New from picture...", FL_CTRL + 'n', MNew);
  add("&File/&Open...", FL_CTRL + 'o', MOpen);
  add("&File/&Save", FL_CTRL + 's', MSave);
  add("&File/Save &As...", FL_CTRL + FL_SHIFT + 's', MSaveAs, FL_MENU_DIVIDER);
  add("&File/&Build saver...", FL_CTRL + 'b', MBuild);
  FBuildWindowsItem = add("&File/Build for &Windows...", 0, MBuildWin);
  add("&File/&Install as screen saver", 0, MInstall, FL_MENU_DIVIDER);
  add("&File/&Test in a window", FL_CTRL + 't', MTestWindow);
  add("&File/Test &full screen", FL_CTRL + FL_SHIFT + 't', MTestFull, FL_MENU_DIVIDER);
  add("&File/&Quit", FL_CTRL + 'q', MQuit);
  add("&Edit/&Undo", FL_CTRL + 'z', MUndo);
  add("&Edit/&Redo", FL_CTRL + 'y', MRedo, FL_MENU_DIVIDER);
  add("&Edit/Rotate &left", FL_CTRL + FL_SHIFT + 'l', MRotateLeft);
  add("&Edit/Rotate &right", FL_CTRL + FL_SHIFT + 'r', MRotateRight);
  add("&Edit/&Flip horizontally", FL_CTRL + FL_SHIFT + 'h', MFlip);
  add("&View/Zoom &in", FL_CTRL + '=', MZoomIn);
  add("&View/Zoom &out", FL_CTRL + '-', MZoomOut);
  add("&View/&Fit", FL_CTRL + '0', MFit);
}

void TStudioWindow::UpdateMenu() {
  if (!FMenuBar || FBuildWindowsItem < 0) return;
  // Without the Windows program there is nothing to attach the scene to: the command is dimmed
  // and says what is missing, where and how to get it, rather than failing once chosen.
  auto& item = const_cast<Fl_Menu_Item&>(FMenuBar->menu()[FBuildWindowsItem]);
  const std::string program = ProgramFor(true);
  const bool there = WindowsProgramMissing(program).empty();
  const std::string label = BuildWindowsLabel(program);
  if (there == (item.active() != 0) && item.label() && label == item.label()) return;
  // replace() keeps the menu's own copy of the text, which it frees.
  FMenuBar->replace(FBuildWindowsItem, label.c_str());
  if (there)
    item.activate();
  else
    item.deactivate();
  WriteValues();
}

void TStudioWindow::OnMenu(Fl_Widget*, void* Data) {
  auto* d = static_cast<TMenuData*>(Data);
  TStudioWindow& w = *d->Window;
  switch (d->Id) {
    case MNew: w.NewScene(); break;
    case MOpen: w.OpenScene(); break;
    case MSave: w.SaveScene(false); break;
    case MSaveAs: w.SaveScene(true); break;
    case MBuild: w.BuildScene(false); break;
    case MBuildWin: w.BuildScene(true); break;
    case MInstall: w.InstallScene(); break;
    case MTestWindow: w.TestScene(false); break;
    case MTestFull: w.TestScene(true); break;
    case MQuit:
      if (w.ConfirmDiscard()) w.hide();
      break;
    case MUndo:
    case MRedo: {
      const qm::TRect r = d->Id == MUndo ? w.Editor.Undo() : w.Editor.Redo();
      w.FCanvas->MaskChanged(r);
      w.SyncControls();
      break;
    }
    case MZoomIn: w.FCanvas->ZoomBy(1.25, w.FCanvas->x() + w.FCanvas->w() / 2, w.FCanvas->y() + w.FCanvas->h() / 2); break;
    case MZoomOut: w.FCanvas->ZoomBy(0.8, w.FCanvas->x() + w.FCanvas->w() / 2, w.FCanvas->y() + w.FCanvas->h() / 2); break;
    case MFit: w.FCanvas->Fit(); break;
    case MRotateLeft:
    case MRotateRight:
    case MFlip:
    {
      TBusyWindow busy(w, "Turning the picture...", w.ScenePixels(), TurnNanosPerPixel);
      w.Editor.Turn(d->Id == MRotateLeft ? qm::TTurn::Left : d->Id == MRotateRight ? qm::TTurn::Right : qm::TTurn::FlipHorizontal);
      w.FCanvas->MaskChanged({});
      break;
    }
  }
  w.SyncControls();
  w.UpdateTitle();
}

}  // namespace qzstudio
