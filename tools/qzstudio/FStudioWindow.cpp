// The editor's window, built with FLTK.
// Provides: RunStudio: a resizable window with a menu bar, a tool column (paint tools,
// the four area colours, brush size, fill tolerance, mask opacity), the canvas (the picture
// with the mask over it, zoom and pan, the mirror axes, the selected object's place and move
// area), the live preview driven by a 32 ms timer, and tabs for the water areas, the scene and
// weather, the objects and the sounds. File choosers are FLTK's own, so they look and behave
// the same on every desktop.
// The canvas and the preview take whatever the window gives; the tool column and the tabs
// keep their size, so every control stays where it was, moved only.
// Leaves out: drag and drop of files.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Radio_Button.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FStudioWindow.h"
#include "base/uPaths.h"
#include "platform/sdl/uMessageBox.h"
#include "platform/sdl/uSdlAudio.h"
#include "platform/sdl/uSignals.h"
#include "project/uCommonConst.h"
#include "uSaverInstall.h"
#include "uStudioEditor.h"
#include "uToolCommon.h"

extern char** environ;

namespace qzstudio {
namespace {

// The layout is laid out at this size; the window then opens at it or at the screen's work
// area, whichever is smaller, and can shrink to the smallest size that shows every control
// (fits a 1280x720 screen with its frame and a panel).
constexpr int WinW = 1400, WinH = 880;
constexpr int MinWinW = 1024, MinWinH = 660;
constexpr int MenuH = 25;
constexpr int ToolW = 140;
constexpr int RightX = 880;
constexpr int PreviewW = 512, PreviewH = 380;
constexpr double FrameSeconds = 0.032;
const char* const AppName = "Quillmere Studio";

Fl_Color AreaColor(int Area) {
  const uint32_t c = qm::ColorOfArea(Area);
  return fl_rgb_color((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

std::string Trim(std::string S) {
  while (!S.empty() && (S.back() == '/' || S.back() == ' ')) S.pop_back();
  return S;
}

class TStudioWindow;

// A slider with a number field beside it, both for one integer setting.
class TNumberControl : public Fl_Group {
 public:
  TNumberControl(int X, int Y, int W, const char* Label, int32_t Min, int32_t Max)
      : Fl_Group(X, Y, W, 22), FSlider(X + 172, Y, W - 232, 22), FInput(X + W - 56, Y, 56, 22) {
    FLabel = new Fl_Box(X, Y, 170, 22, Label);
    FLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    FLabel->labelsize(12);
    FSlider.type(FL_HOR_NICE_SLIDER);
    FSlider.bounds(Min, Max);
    FSlider.step(1);
    FSlider.callback(OnSlider, this);
    FSlider.when(FL_WHEN_CHANGED | FL_WHEN_RELEASE);
    FInput.bounds(Min, Max);
    FInput.step(1);
    FInput.textsize(12);
    FInput.callback(OnInput, this);
    FInput.when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
    end();
  }
  void SetValue(int32_t V) {
    FSlider.value(V);
    FInput.value(V);
  }
  int32_t Value() const { return static_cast<int32_t>(FInput.value()); }
  std::function<void(int32_t, bool Final)> OnChange;

 private:
  static void OnSlider(Fl_Widget*, void* D) {
    auto* self = static_cast<TNumberControl*>(D);
    const int32_t v = static_cast<int32_t>(std::lround(self->FSlider.value()));
    self->FInput.value(v);
    if (self->OnChange) self->OnChange(v, Fl::event() == FL_RELEASE);
  }
  static void OnInput(Fl_Widget*, void* D) {
    auto* self = static_cast<TNumberControl*>(D);
    const double lo = self->FSlider.minimum(), hi = self->FSlider.maximum();
    const int32_t v = static_cast<int32_t>(std::lround(std::clamp(self->FInput.value(), lo, hi)));
    self->SetValue(v);
    if (self->OnChange) self->OnChange(v, true);
  }
  Fl_Box* FLabel;
  Fl_Slider FSlider;
  Fl_Value_Input FInput;
};

// The picture with the mask over it. Pointer input becomes picture pixels for the editor.
class TCanvas : public Fl_Widget {
 public:
  TCanvas(int X, int Y, int W, int H, TStudioWindow& Owner) : Fl_Widget(X, Y, W, H), FOwner(Owner) {}
  void draw() override;
  int handle(int Event) override;
  // The scene changed entirely: a new composite, the view fitted.
  void SceneLoaded();
  // The mask changed inside R (picture pixels); empty R means everywhere.
  void MaskChanged(const qm::TRect& R);
  void Fit();
  void ZoomBy(double Factor, int AtX, int AtY);
  // A fitted view stays fitted as the window changes size; a zoomed or panned one stays put.
  void resize(int X, int Y, int W, int H) override {
    Fl_Widget::resize(X, Y, W, H);
    if (FFitted) Fit();
  }
  double Zoom() const { return FZoom; }
  int Opacity = 55;  // percent
  bool ShowMask = true;

 private:
  TPoint ToPicture(int Sx, int Sy) const;
  void Compose(const qm::TRect& R);
  void FindAxes();
  TStudioWindow& FOwner;
  qm::TBitmap32 FComposite;  // picture with the mask blended over it
  std::vector<unsigned char> FRgb;
  double FZoom = 1.0, FOx = 0, FOy = 0;  // picture point at the canvas' top left
  bool FFitted = true;
  bool FPanning = false;
  int FPanX = 0, FPanY = 0;
  double FPanOx = 0, FPanOy = 0;
  struct TAxis {
    int32_t Row = -1, X0 = 0, X1 = 0;
  };
  std::array<TAxis, 4> FAxes{};
};

// Shows the preview's frames, fitted into the box with the output's aspect.
class TPreviewBox : public Fl_Widget {
 public:
  TPreviewBox(int X, int Y, int W, int H, TStudioEditor& Editor) : Fl_Widget(X, Y, W, H), FEditor(Editor) {}
  void draw() override;
  const qm::TBitmap32* Frame = nullptr;

 private:
  TStudioEditor& FEditor;
  std::vector<unsigned char> FRgb;
};

class TStudioWindow : public Fl_Double_Window {
 public:
  TStudioWindow();
  ~TStudioWindow() override;
  void resize(int X, int Y, int W, int H) override {
    Fl_Double_Window::resize(X, Y, W, H);
    SyncControls();  // the zoom shown, as the canvas refits
    WriteLayout();
  }
  // QZSTUDIO_LAYOUT=FILE: every control's place after each change of the window's size, for
  // the end-to-end test that checks what a small screen leaves within reach.
  void WriteLayout() const;
  TStudioEditor Editor;
  void OpenPath(const std::string& Path);
  // After any change: the controls show the scene's values and the title its state.
  void SyncControls();
  void UpdateTitle();
  void ShowError(const std::string& Text) { fl_alert("%s", Text.c_str()); }
  void MaskChanged(const qm::TRect& R) { FCanvas->MaskChanged(R); }
  int handle(int Event) override;

  TCanvas* FCanvas = nullptr;

 private:
  void BuildMenu();
  void BuildTools();
  void BuildPreview();
  void BuildTabs();
  void BuildWaterTab(int X, int Y, int W, int H);
  void BuildSceneTab(int X, int Y, int W, int H);
  void BuildObjectsTab(int X, int Y, int W, int H);
  void BuildSoundsTab(int X, int Y, int W, int H);
  void RebuildObjectControls();

  // File steps. Each asks about unsaved changes first where it would drop them.
  bool ConfirmDiscard();
  void NewScene();
  void OpenScene();
  bool SaveScene(bool As);
  void BuildScene(bool Windows);
  void TestScene(bool FullScreen);
  void InstallScene();
  // A file (or, with Folder, a folder) chosen by the user; empty when cancelled.
  std::string PickFile(const char* Title, const char* Pattern, const std::string& Start, bool Create,
                       bool Folder = false);
  // A name for files made from the scene: its title without path separators.
  std::string SceneName() const;
  void SetTool(TTool Tool);
  void SetOutputFromControls();
  void Hear(const std::string& Name, bool Music);
  // Calls Fn when Widget fires; the window keeps Fn as long as it lives.
  void Bind(Fl_Widget* Widget, std::function<void()> Fn) {
    FCallbacks.push_back(std::make_unique<std::function<void()>>(std::move(Fn)));
    Widget->callback([](Fl_Widget*, void* D) { (*static_cast<std::function<void()>*>(D))(); }, FCallbacks.back().get());
  }
  std::vector<std::unique_ptr<std::function<void()>>> FCallbacks;

  static void OnTick(void* Data);
  static void OnMenu(Fl_Widget* W, void* Data);

  TPreviewBox* FPreview = nullptr;
  std::vector<Fl_Radio_Button*> FToolButtons;
  std::vector<Fl_Radio_Button*> FAreaButtons;
  Fl_Value_Slider *FBrush = nullptr, *FTolerance = nullptr, *FOpacity = nullptr;
  Fl_Check_Button* FShowMask = nullptr;
  Fl_Box* FZoomLabel = nullptr;
  Fl_Choice *FOutputChoice = nullptr, *FWeatherKind = nullptr;
  Fl_Int_Input *FOutW = nullptr, *FOutH = nullptr;
  Fl_Check_Button *FStretch = nullptr, *FProportional = nullptr;
  TNumberControl* FSpeed = nullptr;
  Fl_Choice* FWaterArea = nullptr;
  std::vector<TNumberControl*> FWaveNumbers;
  std::vector<Fl_Check_Button*> FWaveFlags;
  std::vector<TNumberControl*> FWeatherNumbers;
  Fl_Input* FTitle = nullptr;
  Fl_Multiline_Input* FDescription = nullptr;
  Fl_Output* FThumbnail = nullptr;
  Fl_Hold_Browser* FObjectList = nullptr;
  Fl_Scroll* FObjectScroll = nullptr;
  Fl_Output* FObjectFile = nullptr;
  std::vector<std::pair<const TObjectSetting*, Fl_Widget*>> FObjectControls;
  struct TSoundRow {
    Fl_Output* File;
    Fl_Choice* Mode;
    Fl_Value_Input* Min;
    Fl_Value_Input* Max;
  };
  std::vector<TSoundRow> FSoundRows;
  Fl_Output *FHeadSound = nullptr, *FMusic = nullptr;
  int FEditArea = 1;
  bool FSyncing = false;
  std::string FLastDir;
  std::unique_ptr<qm::TSdlAudio> FAudio;
  // Test runs: the built program's folder, removed when it has ended.
  struct TTestRun {
    pid_t Pid;
    std::string Folder;
  };
  std::vector<TTestRun> FTests;
  // QZSTUDIO_TIMING=1: the preview's frames of each second on stderr, for the benchmark.
  bool FTiming = false;
  std::string FLayoutFile;
  Fl_Widget *FToolColumn = nullptr, *FGrow = nullptr;
  uint64_t FSecondStart = 0, FSecondFrames = 0;
};

// ---- canvas ----

TPoint TCanvas::ToPicture(int Sx, int Sy) const {
  return TPoint{static_cast<int32_t>(std::floor(FOx + (Sx - x()) / FZoom)),
                static_cast<int32_t>(std::floor(FOy + (Sy - y()) / FZoom))};
}

void TCanvas::SceneLoaded() {
  FComposite.SetSize(0, 0);
  MaskChanged({});
  Fit();
}

void TCanvas::Fit() {
  const qm::TBitmap32& p = FOwner.Editor.Scene.Picture;
  if (p.Empty()) return;
  FZoom = std::min(static_cast<double>(w()) / p.Width(), static_cast<double>(h()) / p.Height());
  FOx = -(w() / FZoom - p.Width()) / 2;
  FOy = -(h() / FZoom - p.Height()) / 2;
  FFitted = true;
  redraw();
}

void TCanvas::ZoomBy(double Factor, int AtX, int AtY) {
  const double px = FOx + (AtX - x()) / FZoom, py = FOy + (AtY - y()) / FZoom;
  FZoom = std::clamp(FZoom * Factor, 0.05, 32.0);
  FFitted = false;
  FOx = px - (AtX - x()) / FZoom;
  FOy = py - (AtY - y()) / FZoom;
  redraw();
}

void TCanvas::MaskChanged(const qm::TRect& R) {
  const TStudioScene& s = FOwner.Editor.Scene;
  if (s.Picture.Empty()) return;
  if (FComposite.Width() != s.Picture.Width() || FComposite.Height() != s.Picture.Height()) {
    // A new or turned picture: shown whole again.
    FComposite.SetSize(s.Picture.Width(), s.Picture.Height());
    Compose({0, 0, s.Picture.Width(), s.Picture.Height()});
    FindAxes();
    Fit();
    return;
  }
  Compose(IsEmptyRect(R) ? qm::TRect{0, 0, s.Picture.Width(), s.Picture.Height()} : R);
  FindAxes();
  redraw();
}

void TCanvas::Compose(const qm::TRect& R) {
  const TStudioScene& s = FOwner.Editor.Scene;
  const int32_t x0 = std::max(0, R.Left), y0 = std::max(0, R.Top);
  const int32_t x1 = std::min(s.Picture.Width(), R.Right), y1 = std::min(s.Picture.Height(), R.Bottom);
  const bool maskOk = s.Mask.Width() == s.Picture.Width() && s.Mask.Height() == s.Picture.Height();
  const uint32_t a = ShowMask && maskOk ? static_cast<uint32_t>(Opacity * 256 / 100) : 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t* pic = s.Picture.ScanLine(y);
    const uint32_t* mask = maskOk ? s.Mask.ScanLine(y) : nullptr;
    uint32_t* out = FComposite.ScanLine(y);
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t p = pic[x];
      if (!a || !qm::AreaOfColor(mask[x])) {
        out[x] = p;
        continue;
      }
      const uint32_t m = mask[x];
      auto mix = [&](int Shift) {
        const uint32_t pc = (p >> Shift) & 0xFF, mc = (m >> Shift) & 0xFF;
        return ((pc * (256 - a) + mc * a) >> 8) << Shift;
      };
      out[x] = mix(16) | mix(8) | mix(0);
    }
  }
}

void TCanvas::FindAxes() {
  // The mirror axis of an area is the top row of that area: the picture above it is mirrored.
  const TStudioScene& s = FOwner.Editor.Scene;
  FAxes = {};
  if (s.Mask.Empty()) return;
  for (int32_t y = 0; y < s.Mask.Height(); ++y) {
    const uint32_t* row = s.Mask.ScanLine(y);
    for (int32_t x = 0; x < s.Mask.Width(); ++x) {
      const int k = qm::AreaOfColor(row[x]);
      if (!k) continue;
      TAxis& ax = FAxes[static_cast<size_t>(k - 1)];
      if (ax.Row < 0) {
        ax.Row = y;
        ax.X0 = x;
        ax.X1 = x + 1;
      } else if (ax.Row == y) {
        ax.X1 = x + 1;
      }
    }
  }
}

void TCanvas::draw() {
  fl_push_clip(x(), y(), w(), h());
  fl_color(fl_rgb_color(60, 60, 64));
  fl_rectf(x(), y(), w(), h());
  const TStudioScene& s = FOwner.Editor.Scene;
  if (FComposite.Empty()) {
    fl_color(FL_WHITE);
    fl_font(FL_HELVETICA, 16);
    fl_draw("File > New from picture... (Ctrl+N) or File > Open... (Ctrl+O)", x(), y(), w(), h(), FL_ALIGN_CENTER);
    fl_pop_clip();
    return;
  }
  // Only the part of the canvas the picture covers is drawn through the buffer.
  const int sx0 = std::max(x(), static_cast<int>(std::ceil(x() - FOx * FZoom)));
  const int sy0 = std::max(y(), static_cast<int>(std::ceil(y() - FOy * FZoom)));
  const int sx1 = std::min(x() + w(), static_cast<int>(std::ceil(x() + (FComposite.Width() - FOx) * FZoom)));
  const int sy1 = std::min(y() + h(), static_cast<int>(std::ceil(y() + (FComposite.Height() - FOy) * FZoom)));
  if (sx1 > sx0 && sy1 > sy0) {
    const int bw = sx1 - sx0, bh = sy1 - sy0;
    FRgb.resize(static_cast<size_t>(bw) * bh * 3);
    std::vector<int32_t> cols(static_cast<size_t>(bw));
    for (int i = 0; i < bw; ++i)
      cols[static_cast<size_t>(i)] = std::clamp(static_cast<int32_t>(std::floor(FOx + (sx0 + i - x()) / FZoom)), 0, FComposite.Width() - 1);
    unsigned char* out = FRgb.data();
    for (int j = 0; j < bh; ++j) {
      const int32_t py = std::clamp(static_cast<int32_t>(std::floor(FOy + (sy0 + j - y()) / FZoom)), 0, FComposite.Height() - 1);
      const uint32_t* row = FComposite.ScanLine(py);
      for (int i = 0; i < bw; ++i) {
        const uint32_t c = row[cols[static_cast<size_t>(i)]];
        *out++ = static_cast<unsigned char>(c >> 16);
        *out++ = static_cast<unsigned char>(c >> 8);
        *out++ = static_cast<unsigned char>(c);
      }
    }
    fl_draw_image(FRgb.data(), sx0, sy0, bw, bh, 3);
  }
  auto sxOf = [&](double px) { return static_cast<int>(std::lround(x() + (px - FOx) * FZoom)); };
  auto syOf = [&](double py) { return static_cast<int>(std::lround(y() + (py - FOy) * FZoom)); };
  // Mirror axes of the areas that mirror.
  for (int a = 0; a < 4; ++a) {
    const TAxis& ax = FAxes[static_cast<size_t>(a)];
    if (ax.Row < 0 || a >= s.AreaCount || !s.Areas[static_cast<size_t>(a)].Mirror) continue;
    // White under the area's colour, so that the axis shows over the area itself too.
    fl_color(FL_WHITE);
    fl_line_style(FL_SOLID, 3);
    fl_line(sxOf(ax.X0), syOf(ax.Row), sxOf(ax.X1), syOf(ax.Row));
    fl_color(AreaColor(a + 1));
    fl_line_style(FL_DASH, 1);
    fl_line(sxOf(0), syOf(ax.Row), sxOf(FComposite.Width()), syOf(ax.Row));
    fl_line_style(0);
    fl_font(FL_HELVETICA_BOLD, 12);
    const std::string text = "mirror axis " + std::to_string(a + 1);
    const int tx = std::max(x() + 4, sxOf(ax.X0) + 4), ty = syOf(ax.Row) - 5;
    fl_color(FL_BLACK);
    fl_draw(text.c_str(), tx + 1, ty + 1);
    fl_color(FL_WHITE);
    fl_draw(text.c_str(), tx, ty);
  }
  // The selected object: its start point and its move area.
  const TStudioEditor& ed = FOwner.Editor;
  if (ed.SelectedObject >= 0 && ed.SelectedObject < ed.Objects.Count()) {
    const TStudioObject& o = ed.Objects.Item(ed.SelectedObject);
    fl_color(FL_GREEN);
    if (o.Get("MotionAreaType") != 0) {
      fl_line_style(FL_DOT, 1);
      const int l = sxOf(o.Get("MoveAreaRectleft")), t = syOf(o.Get("MoveAreaRecttop"));
      fl_rect(l, t, sxOf(o.Get("MoveAreaRectright")) - l, syOf(o.Get("MoveAreaRectbottom")) - t);
      fl_line_style(0);
    }
    if (o.Get("PosLeftType") == 0 && o.Get("PosTopType") == 0) {
      const int px = sxOf(o.Get("PosLeft")), py = syOf(o.Get("PosTop"));
      fl_line(px - 8, py, px + 8, py);
      fl_line(px, py - 8, px, py + 8);
    }
  }
  // What is being drawn: the rectangle dragged, the polygon's points.
  const qm::TRect d = ed.DragRect();
  if (!IsEmptyRect(d)) {
    fl_color(ed.Tool == TTool::MoveArea ? FL_GREEN : AreaColor(ed.Area()));
    fl_rect(sxOf(d.Left), syOf(d.Top), sxOf(d.Right) - sxOf(d.Left), syOf(d.Bottom) - syOf(d.Top));
  }
  const auto& poly = ed.PolygonPoints();
  if (!poly.empty()) {
    fl_color(AreaColor(ed.Area()));
    fl_line_style(FL_SOLID, 2);
    for (size_t i = 1; i < poly.size(); ++i)
      fl_line(sxOf(poly[i - 1].X + 0.5), syOf(poly[i - 1].Y + 0.5), sxOf(poly[i].X + 0.5), syOf(poly[i].Y + 0.5));
    for (const TPoint& p : poly) fl_rectf(sxOf(p.X + 0.5) - 2, syOf(p.Y + 0.5) - 2, 5, 5);
    fl_line_style(0);
  }
  fl_pop_clip();
}

int TCanvas::handle(int Event) {
  TStudioEditor& ed = FOwner.Editor;
  switch (Event) {
    case FL_ENTER:
      fl_cursor(FL_CURSOR_CROSS);
      return 1;
    case FL_LEAVE:
      fl_cursor(FL_CURSOR_DEFAULT);
      return 1;
    case FL_MOVE:
      return 1;
    case FL_PUSH:
      take_focus();
      if (Fl::event_button() != FL_LEFT_MOUSE) {
        FPanning = true;
        FPanX = Fl::event_x();
        FPanY = Fl::event_y();
        FPanOx = FOx;
        FPanOy = FOy;
        FFitted = false;
        return 1;
      }
      FOwner.MaskChanged(ed.PointerDown(ToPicture(Fl::event_x(), Fl::event_y()), Fl::event_clicks() > 0));
      FOwner.SyncControls();
      redraw();
      return 1;
    case FL_DRAG:
      if (FPanning) {
        FOx = FPanOx - (Fl::event_x() - FPanX) / FZoom;
        FOy = FPanOy - (Fl::event_y() - FPanY) / FZoom;
        redraw();
        return 1;
      }
      FOwner.MaskChanged(ed.PointerMove(ToPicture(Fl::event_x(), Fl::event_y())));
      redraw();
      return 1;
    case FL_RELEASE:
      if (FPanning) {
        FPanning = false;
        return 1;
      }
      FOwner.MaskChanged(ed.PointerUp(ToPicture(Fl::event_x(), Fl::event_y())));
      FOwner.SyncControls();
      redraw();
      return 1;
    case FL_MOUSEWHEEL:
      ZoomBy(Fl::event_dy() < 0 ? 1.25 : 0.8, Fl::event_x(), Fl::event_y());
      FOwner.SyncControls();
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_KEYDOWN:
      if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) {
        FOwner.MaskChanged(ed.ClosePolygon());
        FOwner.SyncControls();
        redraw();
        return 1;
      }
      if (Fl::event_key() == FL_Escape && !ed.PolygonPoints().empty()) {
        ed.CancelPolygon();
        redraw();
        return 1;
      }
      return 0;
    default:
      return Fl_Widget::handle(Event);
  }
}

// ---- preview ----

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
  const int fx0 = std::max(ox, ox + static_cast<int>(pl.Left * k)), fy0 = std::max(oy, oy + static_cast<int>(pl.Top * k));
  const int fx1 = std::min(ox + ow, ox + static_cast<int>(pl.Right * k));
  const int fy1 = std::min(oy + oh, oy + static_cast<int>(pl.Bottom * k));
  if (fx1 <= fx0 || fy1 <= fy0 || Frame->Empty()) return;
  const int bw = fx1 - fx0, bh = fy1 - fy0;
  FRgb.resize(static_cast<size_t>(bw) * bh * 3);
  unsigned char* out = FRgb.data();
  for (int j = 0; j < bh; ++j) {
    const int32_t sy = std::clamp(static_cast<int32_t>((fy0 + j - oy) / k - pl.Top), 0, Frame->Height() - 1);
    const uint32_t* row = Frame->ScanLine(sy);
    for (int i = 0; i < bw; ++i) {
      const int32_t sx = std::clamp(static_cast<int32_t>((fx0 + i - ox) / k - pl.Left), 0, Frame->Width() - 1);
      const uint32_t c = row[sx];
      *out++ = static_cast<unsigned char>(c >> 16);
      *out++ = static_cast<unsigned char>(c >> 8);
      *out++ = static_cast<unsigned char>(c);
    }
  }
  fl_draw_image(FRgb.data(), fx0, fy0, bw, bh, 3);
}

// ---- window ----

enum TMenuId {
  MNew = 1, MOpen, MSave, MSaveAs, MBuild, MBuildWin, MInstall, MTestWindow, MTestFull, MQuit, MUndo, MRedo,
  MZoomIn, MZoomOut, MFit, MRotateLeft, MRotateRight, MFlip,
};

struct TMenuData {
  TStudioWindow* Window;
  int Id;
};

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
  Fl::add_timeout(FrameSeconds, OnTick, this);
  SyncControls();
  UpdateTitle();
}

TStudioWindow::~TStudioWindow() {
  Fl::remove_timeout(OnTick, this);
  // Test runs still going end with the editor, each in order, before their folders go.
  for (const TTestRun& t : FTests) kill(t.Pid, SIGTERM);
  for (const TTestRun& t : FTests) {
    int status = 0;
    for (int waited = 0; waited < 500 && waitpid(t.Pid, &status, WNOHANG) == 0; ++waited) usleep(10 * 1000);
    if (waitpid(t.Pid, &status, WNOHANG) == 0) {
      kill(t.Pid, SIGKILL);
      waitpid(t.Pid, &status, 0);
    }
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

int TStudioWindow::handle(int Event) {
  // Single keys choose tools and areas, unless a text field has the keyboard.
  if (Event == FL_SHORTCUT && !Fl::event_state(FL_CTRL | FL_ALT) && !dynamic_cast<Fl_Input_*>(Fl::focus())) {
    const int k = Fl::event_key();
    const struct {
      int Key;
      TTool Tool;
    } keys[] = {{'b', TTool::Brush}, {'e', TTool::Eraser}, {'r', TTool::Rectangle}, {'p', TTool::Polygon},
                {'f', TTool::Fill},  {'o', TTool::PlaceObject}, {'m', TTool::MoveArea}};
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

void TStudioWindow::BuildMenu() {
  auto* bar = new Fl_Menu_Bar(0, 0, WinW, MenuH);
  static std::vector<std::unique_ptr<TMenuData>> data;
  auto add = [&](const char* Path, int Shortcut, int Id, int Flags = 0) {
    data.push_back(std::make_unique<TMenuData>(TMenuData{this, Id}));
    bar->add(Path, Shortcut, OnMenu, data.back().get(), Flags);
  };
  add("&File/&New from picture...", FL_CTRL + 'n', MNew);
  add("&File/&Open...", FL_CTRL + 'o', MOpen);
  add("&File/&Save", FL_CTRL + 's', MSave);
  add("&File/Save &As...", FL_CTRL + FL_SHIFT + 's', MSaveAs, FL_MENU_DIVIDER);
  add("&File/&Build saver...", FL_CTRL + 'b', MBuild);
  add("&File/Build for &Windows...", 0, MBuildWin);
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
      w.Editor.Turn(d->Id == MRotateLeft ? qm::TTurn::Left : d->Id == MRotateRight ? qm::TTurn::Right : qm::TTurn::FlipHorizontal);
      w.FCanvas->MaskChanged({});
      break;
  }
  w.SyncControls();
  w.UpdateTitle();
}

void TStudioWindow::BuildTools() {
  auto* g = new Fl_Group(0, MenuH, ToolW, WinH - MenuH);
  FToolColumn = g;
  g->box(FL_FLAT_BOX);
  int y = MenuH + 8;
  const struct {
    const char* Label;
    TTool Tool;
  } tools[] = {{"Brush (B)", TTool::Brush},         {"Eraser (E)", TTool::Eraser},
               {"Rectangle (R)", TTool::Rectangle}, {"Polygon (P)", TTool::Polygon},
               {"Fill (F)", TTool::Fill},           {"Place object (O)", TTool::PlaceObject},
               {"Move area (M)", TTool::MoveArea}};
  for (const auto& t : tools) {
    auto* b = new Fl_Radio_Button(8, y, ToolW - 16, 24, t.Label);
    b->labelsize(12);
    b->selection_color(fl_rgb_color(150, 185, 235));
    b->callback([](Fl_Widget* W, void* D) {
      auto* self = static_cast<TStudioWindow*>(D);
      for (size_t i = 0; i < self->FToolButtons.size(); ++i)
        if (self->FToolButtons[i] == W) self->SetTool(static_cast<TTool>(i));
    }, this);
    FToolButtons.push_back(b);
    y += 26;
  }
  y += 6;
  auto* areaLabel = new Fl_Box(8, y, ToolW - 16, 18, "Water area");
  areaLabel->labelsize(12);
  areaLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  y += 20;
  for (int a = 1; a <= 4; ++a) {
    static const char* names[] = {"", "1", "2", "3", "4"};
    auto* b = new Fl_Radio_Button(8 + (a - 1) * 31, y, 29, 29, names[a]);
    b->color(AreaColor(a));
    b->selection_color(AreaColor(a));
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
  y += 50;
  auto slider = [&](const char* Label, double Min, double Max, double Value) {
    auto* s = new Fl_Value_Slider(8, y, ToolW - 16, 20, Label);
    s->type(FL_HOR_NICE_SLIDER);
    s->bounds(Min, Max);
    s->step(1);
    s->value(Value);
    s->labelsize(12);
    s->textsize(11);
    s->align(FL_ALIGN_TOP_LEFT);
    y += 44;
    return s;
  };
  FBrush = slider("Brush size", 1, 200, Editor.BrushSize);
  FBrush->callback([](Fl_Widget* W, void* D) {
    static_cast<TStudioWindow*>(D)->Editor.BrushSize = static_cast<int32_t>(static_cast<Fl_Value_Slider*>(W)->value());
  }, this);
  FTolerance = slider("Fill tolerance", 0, 255, Editor.Tolerance);
  FTolerance->callback([](Fl_Widget* W, void* D) {
    static_cast<TStudioWindow*>(D)->Editor.Tolerance = static_cast<int32_t>(static_cast<Fl_Value_Slider*>(W)->value());
  }, this);
  FOpacity = slider("Mask opacity %", 0, 100, 55);
  FOpacity->callback([](Fl_Widget* W, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    self->FCanvas->Opacity = static_cast<int>(static_cast<Fl_Value_Slider*>(W)->value());
    self->FCanvas->MaskChanged({});
  }, this);
  FShowMask = new Fl_Check_Button(8, y - 10, ToolW - 16, 22, "Show mask");
  FShowMask->labelsize(12);
  FShowMask->value(1);
  FShowMask->callback([](Fl_Widget* W, void* D) {
    auto* self = static_cast<TStudioWindow*>(D);
    self->FCanvas->ShowMask = static_cast<Fl_Check_Button*>(W)->value() != 0;
    self->FCanvas->MaskChanged({});
  }, this);
  y += 20;
  FZoomLabel = new Fl_Box(8, y, ToolW - 16, 20);
  FZoomLabel->labelsize(12);
  FZoomLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  y += 24;
  auto* help = new Fl_Box(8, y, ToolW - 16, 170,
                          "Left button: paint\nOther buttons: pan\nWheel: zoom\nPolygon: click the\ncorners, Enter or\n"
                          "double-click closes\nFill: click a lake");
  help->labelsize(11);
  help->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  // The column grows in height only; its controls keep their size and place.
  g->resizable(nullptr);
  g->end();
}

void TStudioWindow::BuildPreview() {
  const int x = RightX + 4;
  FPreview = new TPreviewBox(x, MenuH + 6, PreviewW, PreviewH, Editor);
  int y = MenuH + PreviewH + 12;
  FOutputChoice = new Fl_Choice(x + 50, y, 130, 22, "Output");
  FOutputChoice->labelsize(12);
  FOutputChoice->textsize(12);
  FOutputChoice->add("Scene size|1920x1080|1280x1024|1024x768|Custom");
  FOutputChoice->value(0);
  FOutW = new Fl_Int_Input(x + 185, y, 50, 22);
  FOutH = new Fl_Int_Input(x + 250, y, 50, 22, "x");
  FOutW->value("1600");
  FOutH->value("900");
  FOutW->textsize(12);
  FOutH->textsize(12);
  FStretch = new Fl_Check_Button(x + 310, y, 80, 22, "Stretch");
  FProportional = new Fl_Check_Button(x + 390, y, 110, 22, "Proportional");
  for (Fl_Widget* wdg : std::initializer_list<Fl_Widget*>{FOutputChoice, FOutW, FOutH, FStretch, FProportional}) {
    wdg->labelsize(12);
    wdg->callback([](Fl_Widget*, void* D) { static_cast<TStudioWindow*>(D)->SetOutputFromControls(); }, this);
  }
  FOutW->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
  FOutH->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
  y += 28;
  FSpeed = new TNumberControl(x, y, PreviewW - 4, "Preview speed %", 10, 500);
  FSpeed->end();
  FSpeed->SetValue(100);
  FSpeed->OnChange = [this](int32_t V, bool) { Editor.SetPreviewSpeed(V); };
}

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
  o.Stretch = FStretch->value() != 0 && o.Width > 0;
  o.Proportional = FProportional->value() != 0;
  if (o == Editor.Preview.Output()) return;
  Editor.SetPreviewOutput(o);
}

void TStudioWindow::BuildTabs() {
  const int x = RightX + 4, y = MenuH + PreviewH + 72, w = WinW - RightX - 8, h = WinH - y - 4;
  auto* tabs = new Fl_Tabs(x, y, w, h);
  tabs->labelsize(12);
  const int cy = y + 26, ch = h - 26;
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
    self->FEditArea = static_cast<Fl_Choice*>(Wd)->value() + 1;
    self->SyncControls();
  }, this);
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
          const auto& fl = WaveFields()[self->FWaveNumbers.size() + k];
          const int32_t v = static_cast<Fl_Check_Button*>(Wd)->value();
          const int area = self->FEditArea;
          self->Editor.ChangeSettings(std::string(fl.Key) + " of area " + std::to_string(area), [&](TStudioScene& S) {
            for (int a = S.AreaCount; a < area; ++a) S.Areas[static_cast<size_t>(a)] = TStudioEditor::NewAreaWave();
            S.AreaCount = std::max(S.AreaCount, area);
            fl.Set(S.Areas[static_cast<size_t>(area - 1)], v);
          });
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
      auto* n = new TNumberControl(X + 8, y, W - 16, f.Label, f.Min, f.Max);
      n->OnChange = [this, i](int32_t V, bool Final) {
        if (FSyncing) return;
        const auto& fl = WaveFields()[i];
        const int area = FEditArea;
        Editor.ChangeSettings(std::string(fl.Key) + " of area " + std::to_string(area), [&](TStudioScene& S) {
          for (int a = S.AreaCount; a < area; ++a) S.Areas[static_cast<size_t>(a)] = TStudioEditor::NewAreaWave();
          S.AreaCount = std::max(S.AreaCount, area);
          fl.Set(S.Areas[static_cast<size_t>(area - 1)], V);
        });
        if (Final) Editor.EndSettingsGesture();
        UpdateTitle();
      };
      FWaveNumbers.push_back(n);
      y += 28;
    }
  }
  auto* note = new Fl_Box(X + 8, y + 34, W - 16, 60,
                          "Paint an area with the tools on the left; its waves are set here.\n"
                          "Mirror reflects the picture above the area's top row (the dashed axis).");
  note->labelsize(11);
  note->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  g->end();
}

void TStudioWindow::BuildSceneTab(int X, int Y, int W, int H) {
  auto* g = new Fl_Group(X, Y, W, H, "Scene");
  g->labelsize(12);
  g->hide();
  FTitle = new Fl_Input(X + 90, Y + 8, W - 100, 22, "Title");
  FTitle->labelsize(12);
  FTitle->textsize(12);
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
    const int k = static_cast<Fl_Choice*>(Wd)->value();
    self->Editor.ChangeSettings("Weather", [&](TStudioScene& S) {
      S.Weather.Kind = k;
      // A first snow or rain gets a visible count and the usual speed, angle and length.
      if (k > 0 && S.Weather.Count == 0) S.Weather.Count = 200;
      if (k > 0 && S.Weather.SpeedIndex == 0) S.Weather.SpeedIndex = 10;
      if (k == 2 && S.Weather.Angle == 0) S.Weather.Angle = 90;
      if (k == 2 && S.Weather.Length == 0) S.Weather.Length = 10;
    });
    self->Editor.EndSettingsGesture();
    self->SyncControls();
    self->UpdateTitle();
  }, this);
  y += 30;
  const auto& fields = WeatherFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    auto* n = new TNumberControl(X + 8, y, W - 16, fields[i].Label, fields[i].Min, fields[i].Max);
    n->OnChange = [this, i](int32_t V, bool Final) {
      if (FSyncing) return;
      Editor.ChangeSettings(std::string("Weather ") + WeatherFields()[i].Key,
                            [&](TStudioScene& S) { WeatherFields()[i].Set(S.Weather, V); });
      if (Final) Editor.EndSettingsGesture();
      UpdateTitle();
    };
    FWeatherNumbers.push_back(n);
    y += 28;
  }
  g->end();
}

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

void TStudioWindow::BuildSoundsTab(int X, int Y, int W, int H) {
  auto* g = new Fl_Group(X, Y, W, H, "Sounds");
  g->labelsize(12);
  g->hide();
  auto* head = new Fl_Box(X + 8, Y + 4, W - 16, 18, "Slot  File                                       Play                 Min    Max");
  head->labelsize(11);
  head->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  int y = Y + 24;
  for (int i = 0; i < 8; ++i) {
    static const char* numbers[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    TSoundRow r;
    r.File = new Fl_Output(X + 24, y, 170, 22, numbers[i]);
    r.File->labelsize(12);
    r.File->textsize(11);
    auto* pick = new Fl_Button(X + 196, y, 24, 22, "...");
    auto* clear = new Fl_Button(X + 221, y, 22, 22, "x");
    r.Mode = new Fl_Choice(X + 246, y, 96, 22);
    r.Mode->textsize(11);
    r.Mode->add("Loop|Random|Every");
    r.Min = new Fl_Value_Input(X + 345, y, 44, 22);
    r.Max = new Fl_Value_Input(X + 391, y, 44, 22);
    for (Fl_Value_Input* v : {r.Min, r.Max}) {
      v->bounds(0, 86400);
      v->step(1);
      v->textsize(11);
      v->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
    }
    auto* play = new Fl_Button(X + 438, y, 60, 22, "Hear");
    for (Fl_Widget* b : std::initializer_list<Fl_Widget*>{pick, clear, play}) b->labelsize(11);
    const size_t slot = static_cast<size_t>(i);
    auto edit = [this, slot](const std::function<void(TSoundEntry&)>& Change, const char* Label) {
      if (FSyncing) return;
      Editor.ChangeSettings(Label, [&](TStudioScene& S) {
        Change(S.Sounds[slot]);
        // Used slots come first: the player stops at the first free one.
        std::stable_partition(S.Sounds.begin(), S.Sounds.end(), [](const TSoundEntry& E) { return !E.File.empty(); });
      });
      Editor.EndSettingsGesture();
      SyncControls();
    };
    auto bind = [this](Fl_Widget* Wd, std::function<void()> Fn) { Bind(Wd, std::move(Fn)); };
    bind(pick, [this, edit] {
      const std::string f = PickFile("Sound (WAV)", "Sounds (*.wav)", FLastDir, false);
      if (!f.empty()) edit([&](TSoundEntry& E) { E.File = f; }, "Sound file");
    });
    bind(clear, [edit] { edit([](TSoundEntry& E) { E = TSoundEntry{}; }, "Remove sound"); });
    bind(r.Mode, [edit, r] { edit([&](TSoundEntry& E) { E.PlayMode = r.Mode->value(); }, "Sound play mode"); });
    bind(r.Min, [edit, r] { edit([&](TSoundEntry& E) { E.MinSeconds = static_cast<int32_t>(r.Min->value()); }, "Sound interval"); });
    bind(r.Max, [edit, r] { edit([&](TSoundEntry& E) { E.MaxSeconds = static_cast<int32_t>(r.Max->value()); }, "Sound interval"); });
    bind(play, [this, slot] { Hear(Editor.Scene.Sounds[slot].File, false); });
    FSoundRows.push_back(r);
    y += 26;
  }
  y += 8;
  FHeadSound = new Fl_Output(X + 90, y, 250, 22, "Extra loop");
  FMusic = new Fl_Output(X + 90, y + 30, 250, 22, "Music");
  for (Fl_Output* o : {FHeadSound, FMusic}) {
    o->labelsize(12);
    o->textsize(11);
  }
  auto button = [&](int Bx, int By, int Bw, const char* Label, std::function<void()> Fn) {
    auto* b = new Fl_Button(Bx, By, Bw, 22, Label);
    b->labelsize(11);
    Bind(b, std::move(Fn));
  };
  button(X + 344, y, 24, "...", [this] {
    const std::string f = PickFile("Looping sound (WAV)", "Sounds (*.wav)", FLastDir, false);
    if (f.empty()) return;
    Editor.ChangeSettings("Extra loop", [&](TStudioScene& S) { S.HeadSound = f; });
    SyncControls();
  });
  button(X + 369, y, 22, "x", [this] {
    Editor.ChangeSettings("Extra loop", [](TStudioScene& S) { S.HeadSound.clear(); });
    SyncControls();
  });
  button(X + 438, y, 60, "Hear", [this] { Hear(Editor.Scene.HeadSound, false); });
  button(X + 344, y + 30, 24, "...", [this] {
    const std::string f = PickFile("Music", "Music (*.{wav,ogg,mp3,mid,midi})", FLastDir, false);
    if (f.empty()) return;
    Editor.ChangeSettings("Music", [&](TStudioScene& S) { S.MusicFile = f; });
    SyncControls();
  });
  button(X + 369, y + 30, 22, "x", [this] {
    Editor.ChangeSettings("Music", [](TStudioScene& S) { S.MusicFile.clear(); });
    SyncControls();
  });
  button(X + 392, y + 30, 44, "Stop", [this] {
    if (FAudio) FAudio->CloseMusic();
  });
  button(X + 438, y + 30, 60, "Hear", [this] { Hear(Editor.Scene.MusicFile, true); });
  g->end();
}

void TStudioWindow::Hear(const std::string& Name, bool Music) {
  if (Name.empty()) return;
  const std::string path = Editor.Scene.ResolvePath(Name);
  if (path.empty() || !qm::FileExists(path)) {
    ShowError(Name + ": the file cannot be found.");
    return;
  }
  if (!FAudio) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      ShowError(std::string("No sound device: ") + SDL_GetError());
      return;
    }
    FAudio = std::make_unique<qm::TSdlAudio>();
    FAudio->OpenInBackground();
  }
  if (Music) {
    FAudio->CloseMusic();
    FAudio->OpenMusic(path);
  } else {
    FAudio->PlaySimple(path, false);
  }
}

void TStudioWindow::SetTool(TTool Tool) {
  if (Editor.Tool == TTool::Polygon && Tool != TTool::Polygon) FCanvas->MaskChanged(Editor.ClosePolygon());
  Editor.Tool = Tool;
  SyncControls();
  FCanvas->redraw();
}

void TStudioWindow::SyncControls() {
  FSyncing = true;
  const TStudioScene& s = Editor.Scene;
  for (size_t i = 0; i < FToolButtons.size(); ++i) FToolButtons[i]->value(static_cast<size_t>(Editor.Tool) == i);
  for (size_t i = 0; i < FAreaButtons.size(); ++i) {
    const bool on = static_cast<int>(i) + 1 == Editor.Area();
    FAreaButtons[i]->value(on);
    char label[8];
    std::snprintf(label, sizeof label, on ? "[%zu]" : "%zu", i + 1);
    if (std::string(label) != FAreaButtons[i]->label()) FAreaButtons[i]->copy_label(label);
  }
  if (FOutputChoice->value() == 4) {
    FOutW->activate();
    FOutH->activate();
  } else {
    FOutW->deactivate();
    FOutH->deactivate();
  }
  char zoom[48];
  std::snprintf(zoom, sizeof zoom, "Zoom %d %%", static_cast<int>(std::lround(FCanvas->Zoom() * 100)));
  FZoomLabel->copy_label(zoom);
  const qm::TWaveParam wave = FEditArea <= s.AreaCount ? s.Areas[static_cast<size_t>(FEditArea - 1)] : qm::TWaveParam{};
  size_t n = 0, f = 0;
  for (const auto& field : WaveFields()) {
    if (field.Flag)
      FWaveFlags[f++]->value(field.Get(wave));
    else
      FWaveNumbers[n++]->SetValue(field.Get(wave));
  }
  FWaterArea->value(FEditArea - 1);
  if (std::string(FTitle->value()) != s.Title) FTitle->value(s.Title.c_str());
  if (std::string(FDescription->value()) != s.Description) FDescription->value(s.Description.c_str());
  FThumbnail->value(s.ThumbnailFile.empty() ? "(made from the picture)" : s.ThumbnailFile.c_str());
  FWeatherKind->value(std::clamp(s.Weather.Kind, 0, 2));
  for (size_t i = 0; i < FWeatherNumbers.size(); ++i) FWeatherNumbers[i]->SetValue(WeatherFields()[i].Get(s.Weather));
  for (size_t i = 0; i < FSoundRows.size(); ++i) {
    const TSoundEntry& e = s.Sounds[i];
    FSoundRows[i].File->value(e.File.c_str());
    FSoundRows[i].Mode->value(std::clamp(e.PlayMode, 0, 2));
    FSoundRows[i].Min->value(e.MinSeconds);
    FSoundRows[i].Max->value(e.MaxSeconds);
  }
  FHeadSound->value(s.HeadSound.c_str());
  FMusic->value(s.MusicFile.c_str());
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
  FSyncing = false;
  UpdateTitle();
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
}

std::string TStudioWindow::PickFile(const char* Title, const char* Pattern, const std::string& Start, bool Create,
                                   bool Folder) {
  // The chooser opens in Start's folder with Start's name proposed, so Enter takes it.
  const std::string dir = Start.empty() || Start.back() == '/' ? Start : qm::ExtractFilePath(Start);
  int type = Create ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE;
  if (Folder) type |= Fl_File_Chooser::DIRECTORY;
  Fl_File_Chooser chooser(dir.empty() ? "." : dir.c_str(), Pattern, type, Title);
  chooser.preview(0);
  if (!Start.empty() && Start.back() != '/') chooser.value(Start.c_str());
  chooser.show();
  while (chooser.shown()) Fl::wait();
  if (!chooser.value()) return {};
  std::string v = Folder ? Trim(chooser.value()) : std::string(chooser.value());
  FLastDir = qm::ExtractFilePath(v);
  return v;
}

std::string TStudioWindow::SceneName() const {
  std::string name = Editor.Scene.Title.empty() ? std::string("Scene") : Editor.Scene.Title;
  for (char& c : name)
    if (c == '/' || c == '\\' || c == '\n' || c == '\r') c = '-';
  return name;
}

bool TStudioWindow::ConfirmDiscard() {
  // Asked to end by a signal: nobody is asked anything.
  if (qm::TerminationRequested()) return true;
  if (!Editor.HasScene() || !Editor.Scene.Modified) return true;
  const int c = fl_choice("The scene has changes that are not saved.", "Cancel", "Save", "Discard");
  if (c == 2) return true;
  if (c == 1) return SaveScene(false);
  return false;
}

void TStudioWindow::NewScene() {
  if (!ConfirmDiscard()) return;
  const std::string f = PickFile("New scene from a picture", "Pictures (*.{jpg,jpeg,png,bmp})", FLastDir, false);
  if (!f.empty()) OpenPath(f);
}

void TStudioWindow::OpenScene() {
  if (!ConfirmDiscard()) return;
  const std::string f =
      PickFile("Open a scene (scene.ini, .qzp, .scr, .exe)", "Scenes (scene.ini,*.{qzp,scr,exe})\tAll files (*)", FLastDir, false);
  if (!f.empty()) OpenPath(f);
}

void TStudioWindow::OpenPath(const std::string& Path) {
  try {
    const std::string ext = qm::LowerCaseAscii(qm::ExtractFileExt(Path));
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp")
      Editor.NewFromPicture(Path);
    else
      Editor.Open(Path);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  FEditArea = 1;
  // Choosers start beside what was opened.
  FLastDir = qm::ExtractFilePath(Trim(Path));
  FCanvas->SceneLoaded();
  SyncControls();
  UpdateTitle();
  if (!Editor.Scene.Notes.empty()) {
    std::string text;
    for (const std::string& n : Editor.Scene.Notes) text += n + "\n";
    fl_message("%s", text.c_str());
  }
}

bool TStudioWindow::SaveScene(bool As) {
  if (!Editor.HasScene()) return false;
  try {
    if (As || Editor.Scene.Folder().empty()) {
      const std::string start = Editor.Scene.Folder().empty() ? FLastDir + SceneName() : Trim(Editor.Scene.Folder());
      const std::string folder = PickFile("Save the scene in a folder", "*", start, true, true);
      if (folder.empty()) return false;
      Editor.SaveAs(folder);
    } else {
      Editor.Save();
    }
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
  UpdateTitle();
  return true;
}

// The programs a scene is attached to: beside this tool, as the build puts them.
std::string ProgramFor(bool Windows) {
  const std::string self = qzscene::SelfFolder();
  const char* env = std::getenv(Windows ? "QUILLMERE_WINDOWS_PROGRAM" : "QUILLMERE_PROGRAM");
  if (env && *env) return env;
  return self + (Windows ? "quillmere.exe" : "quillmere");
}

void TStudioWindow::BuildScene(bool Windows) {
  if (!Editor.HasScene()) return;
  const std::string program = ProgramFor(Windows);
  if (!qm::FileExists(program)) {
    ShowError(program + ": the " + (Windows ? "Windows " : "") + "program to attach the scene to is not there.");
    return;
  }
  if (Editor.Scene.Modified || Editor.Scene.Folder().empty()) {
    if (fl_choice("The scene must be saved before it is built.", "Cancel", "Save", nullptr) != 1 || !SaveScene(false))
      return;
  }
  const std::string start = qm::ExtractFilePath(Trim(Editor.Scene.Folder())) + SceneName() + ".scr";
  const std::string out = PickFile("Build the saver as", "Savers (*.{scr,exe})", start, true);
  if (out.empty()) return;
  try {
    Editor.Scene.Build(out, program);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  fl_message("Built %s", out.c_str());
}

// Builds the saver into a private folder and installs it for the user, as qzscene install
// does; the built copy goes again.
void TStudioWindow::InstallScene() {
  if (!Editor.HasScene()) return;
  const std::string program = ProgramFor(false);
  if (!qm::FileExists(program)) {
    ShowError(program + ": the program to attach the scene to is not there.");
    return;
  }
  if (Editor.Scene.Modified || Editor.Scene.Folder().empty()) {
    if (fl_choice("The scene must be saved before it is installed.", "Cancel", "Save", nullptr) != 1 || !SaveScene(false))
      return;
  }
  std::string folder, report;
  try {
    folder = qzscene::MakePrivateTempFolder();
    const std::string built = folder + "scene.scr";
    Editor.Scene.Build(built, program);
    qzscene::TInstallOptions options;
    const char* home = std::getenv("HOME");
    options.Home = home ? home : "";
    const std::string name = qzscene::InstallSaver(built, options, report);
    fl_message("Installed as %s.\n\n%s\nqzscene uninstall %s takes it away again.", name.c_str(), report.c_str(),
               name.c_str());
  } catch (const std::exception& e) {
    ShowError(report + e.what());
  }
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

void TStudioWindow::TestScene(bool FullScreen) {
  if (!Editor.HasScene()) return;
  const std::string program = ProgramFor(false);
  if (Editor.Scene.Modified || Editor.Scene.Folder().empty()) {
    if (fl_choice("The scene must be saved before it is tested.", "Cancel", "Save", nullptr) != 1 || !SaveScene(false))
      return;
  }
  std::string folder;
  try {
    folder = qzscene::MakePrivateTempFolder();
    // A name ending in .exe plays in a window; any other is the saver.
    const std::string out = folder + (FullScreen ? "scene.scr" : "scene.exe");
    Editor.Scene.Build(out, program);
    std::vector<std::string> args = {out};
    if (FullScreen) args.push_back("/s");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, out.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
      throw EStudioError(out + ": cannot be started");
    FTests.push_back({pid, folder});
  } catch (const std::exception& e) {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    ShowError(e.what());
  }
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
    int status = 0;
    if (waitpid(self->FTests[i].Pid, &status, WNOHANG) == self->FTests[i].Pid) {
      std::error_code ec;
      std::filesystem::remove_all(self->FTests[i].Folder, ec);
      self->FTests.erase(self->FTests.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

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
  Fl::visual(FL_RGB);
  Fl::scheme("gtk+");
  auto window = std::make_unique<TStudioWindow>();
  window->show();
  window->WriteLayout();
  Fl::add_timeout(0.1, WatchTermination);
  if (!Path.empty()) window->OpenPath(Path);
  const int rc = Fl::run();
  window.reset();
  return rc;
}

}  // namespace qzstudio
