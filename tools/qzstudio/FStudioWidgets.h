// What the editor's window is made of, shared by the files of its panels: the window class,
// the canvas, the preview box and the number control. Each panel's building and syncing lives in
// a file of its own (FStudioTools, FStudioMaskTools, FStudioCanvas, FStudioPreview, FStudioWaterTab,
// FStudioSceneTab, FStudioObjectsTab, FStudioSoundsTab, FStudioMenu, FStudioFiles).
#pragma once
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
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
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FStudioAsk.h"
#include "FStudioNumberField.h"
#include "platform/sdl/uSdlAudio.h"
#include "project/uCommonConst.h"
#include "uStudioEditor.h"

namespace qzstudio {

// The layout is laid out at this size; the window then opens at it or at the screen's work
// area, whichever is smaller, and can shrink to the smallest size that shows every control
// (fits a 1280x720 screen with its frame and a panel).
inline constexpr int WinW = 1400, WinH = 880;
inline constexpr int MinWinW = 1024, MinWinH = 660;
inline constexpr int MenuH = 25;
inline constexpr int ToolW = 140;
inline constexpr int RightX = 880;
inline constexpr int PreviewW = 512, PreviewH = 380;
inline constexpr double FrameSeconds = 0.032;
inline const char* const AppName = "Quillmere Studio";

inline Fl_Color AreaColor(int Area) {
  const uint32_t c = qm::ColorOfArea(Area);
  return fl_rgb_color((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

inline std::string Trim(std::string S) {
  while (!S.empty() && (S.back() == '/' || S.back() == ' ')) S.pop_back();
  return S;
}

class TStudioWindow;

// The program Build (or, with Windows, Build for Windows) attaches a scene to.
std::string ProgramFor(bool Windows);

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
  const char* Caption() const { return FLabel->label(); }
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
  // The scene changed entirely: the view fitted.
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
  void FindAxes();
  TStudioWindow& FOwner;
  int32_t FShownW = 0, FShownH = 0;  // the picture's size when last fitted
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
  // QZSTUDIO_VALUES=FILE: what every control and menu command shows after each change, for the
  // end-to-end tests that check a control follows the scene.
  void WriteValues() const;
  TStudioEditor Editor;
  void OpenPath(const std::string& Path);
  // After any change: the controls show the scene's values and the title its state.
  void SyncControls();
  void UpdateTitle();
  void ShowError(const std::string& Text) { StudioAlert(this, Text); }
  void MaskChanged(const qm::TRect& R) { FCanvas->MaskChanged(R); }
  bool Timing() const { return FTiming; }
  double ScenePixels() const { return double(Editor.Scene.Picture.Width()) * Editor.Scene.Picture.Height(); }
  int handle(int Event) override;

  TCanvas* FCanvas = nullptr;

 private:
  void BuildMenu();
  // The menu commands that cannot run now are dimmed, with the reason in their label.
  void UpdateMenu();
  void BuildTools();
  // The mask tools' settings and commands in the tool column, from Y down; Y ends below them.
  void BuildMaskTools(int& Y);
  void BuildPreview();
  void BuildTabs();
  void BuildWaterTab(int X, int Y, int W, int H);
  void BuildSceneTab(int X, int Y, int W, int H);
  void BuildObjectsTab(int X, int Y, int W, int H);
  void BuildSoundsTab(int X, int Y, int W, int H);
  void RebuildObjectControls();
  // The selected object's controls show its values (they are made anew only for another object).
  void SyncObjectControls();
  // Each panel shows the scene's values; SyncControls calls them all.
  void SyncTools();
  void SyncMaskTools();
  void SyncPreview();
  void SyncWaterTab();
  void SyncAxisRows();
  void SyncSceneTab();
  void SyncSoundsTab();
  void SyncObjectsTab();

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
  // A mask command's change shown: the canvas, the preview and the Water tab's axis rows.
  void MaskCommandDone(const qm::TRect& Changed);
  // Runs a command over the whole mask, with the progress window when it takes a while.
  void MaskCommand(const char* Text, const std::function<qm::TRect()>& Command);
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
  std::vector<TTool> FToolOfButton;
  std::vector<Fl_Radio_Button*> FAreaButtons;
  Fl_Value_Slider *FBrush = nullptr, *FOpacity = nullptr;
  TNumberField *FTolerance = nullptr, *FHoleSize = nullptr, *FEdgePixels = nullptr;
  Fl_Check_Button* FShowMask = nullptr;
  Fl_Box* FZoomLabel = nullptr;
  Fl_Choice *FOutputChoice = nullptr, *FWeatherKind = nullptr;
  Fl_Int_Input *FOutW = nullptr, *FOutH = nullptr;
  Fl_Check_Button *FStretch = nullptr, *FProportional = nullptr;
  TNumberControl* FSpeed = nullptr;
  Fl_Choice* FWaterArea = nullptr;
  // Each area's axis row; the warning about an area's specks and the button that removes them.
  Fl_Box *FAxisRows = nullptr, *FSpeckWarning = nullptr;
  Fl_Button* FRemoveSpecks = nullptr;
  int FSpeckArea = 0;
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
  int FControlsFor = -1;  // the object FObjectControls were made for
  struct TSoundRow {
    Fl_Output* File;
    Fl_Choice* Mode;
    Fl_Value_Input* Min;
    Fl_Value_Input* Max;
  };
  std::vector<TSoundRow> FSoundRows;
  Fl_Output *FHeadSound = nullptr, *FMusic = nullptr;
  bool FSyncing = false;
  std::string FLastDir;
  std::unique_ptr<qm::TSdlAudio> FAudio;
  // Test runs: the built program's folder, removed when it has ended.
  struct TTestRun {
    int64_t Pid;
    std::string Folder;
  };
  std::vector<TTestRun> FTests;
  // QZSTUDIO_TIMING=1: the preview's frames of each second, and the time and size of every
  // opening and of every fill, on stderr, for the benchmarks and the end-to-end tests.
  bool FTiming = false;
  std::string FLayoutFile, FValuesFile;
  Fl_Menu_Bar* FMenuBar = nullptr;
  int FBuildWindowsItem = -1;
  Fl_Widget *FToolColumn = nullptr, *FGrow = nullptr;
  uint64_t FSecondStart = 0, FSecondFrames = 0;
};

}  // namespace qzstudio
