#include "config/FConfig.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/uClock.h"
#include "base/uDropped.h"
#include "base/uMath.h"
#include "config/uSettings.h"
#include "gfx/uDraw.h"
#include "project/uCommonConst.h"
#include "project/uQZProject.h"
#include "project/uSceneSetup.h"
#include "render/uAnimEngine.h"

namespace qm {

std::string SettingsPath;
uint32_t PreviewLastTick = 0;

// Running "quillmere" is the first thing many do after installing it: it needs the way to a
// scene more than the reason it has none.
const char* const NoSceneText =
    "This is Quillmere without a scene.\n"
    "Pick an installed one (quillmere-lake)\n"
    "in the screen saver settings, or make\n"
    "one with Quillmere Studio (qzstudio).";

TfmCOnfig::TfmCOnfig(TConfigHost& Host, std::string ProgramPath)
    : FHost(Host), FProgramPath(std::move(ProgramPath)), FFiles(std::make_unique<TSceneFiles>()) {
  cbStretch.OnClick = &TfmCOnfig::cbStretchClick;
  cbProportional.OnClick = &TfmCOnfig::cbStretchClick;
  cbSound.OnClick = &TfmCOnfig::cbSoundClick;
  cbMusic.OnClick = &TfmCOnfig::cbSoundClick;
  CheckBox1.OnClick = &TfmCOnfig::CheckBox1Click;
}

TfmCOnfig::~TfmCOnfig() {
  // A form destroyed without being closed still stops its preview and removes its files.
  if (FShown && !FClosed) FormClose();
}

bool TfmCOnfig::SceneReady() const {
  return FEngine && FProject && !FProject->Background.Empty();
}

int32_t TfmCOnfig::SpeedPositionOf(int32_t Speed) {
  int32_t Best = SpeedMin;
  for (int32_t P = SpeedMin + 1; P <= SpeedMax; ++P) {
    // 64-bit: a stored speed may be anything an int holds.
    const int64_t Here = std::llabs(int64_t(Speed) - SpeedOfIndex(P));
    if (Here < std::llabs(int64_t(Speed) - SpeedOfIndex(Best))) Best = P;
  }
  return Best;
}

int32_t TfmCOnfig::SliderSpeed() const { return SpeedOfIndex(tbSpeedPosition); }

void TfmCOnfig::SetTimer(bool Enabled) {
  tmrAnimEnabled = Enabled;
  FHost.SetTimerEnabled(Enabled);
}

void TfmCOnfig::SetChecked(TConfigCheckBox& Box, bool Checked) {
  if (Box.Checked == Checked) return;
  Box.Checked = Checked;
  if (Box.OnClick) (this->*Box.OnClick)();
}

void TfmCOnfig::SetSpeedPosition(int32_t Position) {
  Position = Clamp(Position, SpeedMin, SpeedMax);
  if (Position == tbSpeedPosition) return;
  tbSpeedPosition = Position;
  tbSpeedChange();
}

void TfmCOnfig::FormShow() {
  FShown = true;
  FPreviewBitmap = std::make_unique<TBitmap32>(PreviewWidth, PreviewHeight);
  FProject = std::make_unique<TProject>();
  // Without a usable scene the dialog still offers its settings: the preview stays empty
  // and unavailable. A scene folder that cannot be made is reported; a program that simply
  // carries no scene is not.
  try {
    PrepareScene(FProgramPath, *FProject, *FFiles, false);
    FEngine = std::make_unique<TAnimEngine>();
  } catch (const std::exception& E) {
    FEngine.reset();
    FHost.ShowMessage(E.what());
  }

  // Where the program's folder is closed to the user, the settings are the user's own.
  const TSettingsFiles Files = GetSettingsFiles(FProgramPath);
  SettingsPath = Files.Write;
  const TSaverSettings Settings = ReadSettings(Files.Read, true);
  SetChecked(cbStretch, Settings.Stretch);
  SetChecked(cbProportional, Settings.Proportional);
  SetChecked(cbSound, Settings.Sound);
  SetChecked(cbMusic, Settings.Music);
  cbProportional.Enabled = cbStretch.Checked;

  lblTitleCaption = FProject->Title;
  lblDescCaption = FProject->Description;
  // The dialog has no other place to say why its preview stays empty (a GUI program on
  // Windows has no stderr to read). A scene folder that cannot be made was reported above.
  if (FEngine) {
    const std::string Missing = SceneMissingReason(*FFiles, *FProject);
    if (!Missing.empty()) {
      std::fprintf(stderr, "quillmere: no scene to show: %s\n", Missing.c_str());
      lblDescCaption = Missing == NoProjectReason ? NoSceneText : "No scene to show: " + Missing;
    }
  }

  if (!FProject->Background.Empty()) {
    imgPreview.SetSize(PreviewWidth, PreviewHeight);
    ScaleNearest(FProject->Background, imgPreview);
    FHost.InvalidatePreview();
  }

  SetSpeedPosition(SpeedPositionOf(Settings.Speed));
  FProject->SetSpeed(SliderSpeed());
}

void TfmCOnfig::StartPreview(bool Enable) {
  if (!Enable) {
    SetTimer(false);
    return;
  }
  if (!SceneReady()) return;
  FEngine->SetProject(*FProject);
  FEngine->Start();
  FEngine->SetWeather(FProject->Weather.Kind > 0);
  // Off and on again, so the first frame comes one interval after the restart.
  SetTimer(false);
  SetTimer(true);
}

void TfmCOnfig::tmrAnimTimer() {
  if (!tmrAnimEnabled || !SceneReady() || !FPreviewBitmap) return;
  // A failed frame is skipped; the next tick tries again.
  try {
    FEngine->RenderFrame();
    const TBitmap32& Frame = FEngine->GetOutputBitmap();
    if (!Frame.Empty()) {
      ScaleNearest(Frame, *FPreviewBitmap);
      imgPreview.Assign(*FPreviewBitmap);
      FHost.InvalidatePreview();
    }
  } catch (const std::exception&) {
  }
  const int64_t Wait = 32 - int64_t(TickDiff(GetTickCount(), PreviewLastTick));
  if (Wait > 0) SleepMs(static_cast<uint32_t>(Wait));
  PreviewLastTick = GetTickCount();
}

void TfmCOnfig::CheckBox1Click() { StartPreview(CheckBox1.Checked); }

void TfmCOnfig::tbSpeedChange() {
  SetChecked(CheckBox1, false);
  StartPreview(false);
  if (FProject) FProject->SetSpeed(SliderSpeed());
}

void TfmCOnfig::SpeedButton6Click() { SetSpeedPosition(SpeedDefaultPosition); }

void TfmCOnfig::cbStretchClick() {
  FHost.SetFocus(TConfigControl::Panel1);
  cbProportional.Enabled = cbStretch.Checked;
}

void TfmCOnfig::cbSoundClick() {}

void TfmCOnfig::MyButton21Click() {
  SetChecked(CheckBox1, false);
  TSaverSettings Settings;
  Settings.Speed = SliderSpeed();
  Settings.Stretch = cbStretch.Checked;
  Settings.Proportional = cbProportional.Checked;
  Settings.Sound = cbSound.Checked;
  Settings.Music = cbMusic.Checked;
  try {
    if (SettingsPath == GetUserSettingsFileName(FProgramPath)) MakeUserSettingsFolder();
    WriteSettings(SettingsPath, Settings);
  } catch (const std::exception& E) {
    // The dialog stays open so the user can try again or cancel.
    FHost.ShowMessage(E.what());
    return;
  }
  Close();
}

void TfmCOnfig::btnCancelClick() {
  StartPreview(false);
  SetChecked(CheckBox1, false);
  Close();
}

void TfmCOnfig::Close() {
  if (FClosed) return;
  FormClose();
  FHost.CloseWindow();
}

void TfmCOnfig::FormClose() {
  if (FClosed) return;
  FClosed = true;
  // Closing always completes: whatever fails here is left behind, and said.
  try {
    SetChecked(CheckBox1, false);
    FProject.reset();
    FEngine.reset();
    FPreviewBitmap.reset();
    CleanupScene(*FFiles);
  } catch (...) {
    ReportDropped("closing the settings");
  }
}

}  // namespace qm
