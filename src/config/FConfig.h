// TfmCOnfig: the configuration dialog as a plain class. It holds the state of its controls
// as members and carries the behaviour of every handler; a back end builds the real dialog,
// mirrors these members into its widgets and calls the handlers on the widgets' events.
#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "gfx/uBitmap32.h"

namespace qm {

class TProject;
class TAnimEngine;
struct TSceneFiles;

// Controls the form may hand the keyboard focus to.
enum class TConfigControl { Panel1 };

// What the form needs from the window that shows it.
class TConfigHost {
 public:
  virtual ~TConfigHost() = default;
  // imgPreview holds a new picture.
  virtual void InvalidatePreview() = 0;
  // Hide and destroy the window; the form has already run FormClose.
  virtual void CloseWindow() = 0;
  // The framework's error box.
  virtual void ShowMessage(const std::string& Text) = 0;
  virtual void SetFocus(TConfigControl Control) = 0;
  // tmrAnim on or off; switching it on starts a fresh interval.
  virtual void SetTimerEnabled(bool Enabled) = 0;

  // Runs a form handler as the framework would: an error shows its message box, whatever
  // was thrown (the handler runs at the edge of the dialog's message loop); then the
  // controls show the form's state.
  template <typename F>
  void Dispatch(F&& Handler) {
    try {
      Handler();
    } catch (const std::exception& E) {
      ShowMessage(E.what());
    } catch (...) {
      ShowMessage("Unexpected error");
    }
    SyncControls();
  }

 protected:
  // The window's controls show the form's members again.
  virtual void SyncControls() {}
};

// Where the settings go; computed when the dialog opens, used again by OK.
extern std::string SettingsPath;
// Tick count at the end of the previous preview frame.
extern uint32_t PreviewLastTick;

// What the dialog of the bare program, with no scene attached, says in place of a scene's
// description: what it is and where scenes come from. The label shows these lines as they
// are (it does not wrap), at most NoSceneMaxLines of NoSceneMaxColumns characters.
extern const char* const NoSceneText;
constexpr int NoSceneMaxLines = 4;
constexpr int NoSceneMaxColumns = 40;

class TfmCOnfig;

struct TConfigCheckBox {
  bool Checked = false;
  bool Enabled = true;
  void (TfmCOnfig::*OnClick)() = nullptr;
};

class TfmCOnfig {
 public:
  static constexpr int32_t PreviewWidth = 243;
  static constexpr int32_t PreviewHeight = 180;
  static constexpr int32_t SpeedMin = 0;
  static constexpr int32_t SpeedMax = 20;
  static constexpr int32_t SpeedDefaultPosition = 10;
  // The slider's position for a stored speed: the step of SpeedTable nearest to it, so that a
  // speed set by hand between the steps (77) opens near itself, not at the slowest. Halfway
  // between two steps (55) takes the slower one, so the scene never runs faster than asked.
  static int32_t SpeedPositionOf(int32_t Speed);

  // ProgramPath is the running executable: its package is the scene, its name gives the
  // settings file.
  TfmCOnfig(TConfigHost& Host, std::string ProgramPath);
  ~TfmCOnfig();
  TfmCOnfig(const TfmCOnfig&) = delete;
  TfmCOnfig& operator=(const TfmCOnfig&) = delete;

  // Window events.
  void FormShow();
  void FormClose();
  // Closes the window the way the form's Close does: FormClose, then the host hides it.
  // The window's close button goes through here too.
  void Close();

  // Control changes, from the user or from code. Each runs the control's event when the
  // value really changes, as a click or a slider move would.
  void SetChecked(TConfigCheckBox& Box, bool Checked);
  void SetSpeedPosition(int32_t Position);

  void StartPreview(bool Enable);

  // Event handlers.
  void tmrAnimTimer();
  void CheckBox1Click();
  void tbSpeedChange();
  void SpeedButton6Click();
  void cbStretchClick();
  void cbSoundClick();
  void MyButton21Click();
  void btnCancelClick();

  // Controls.
  TConfigCheckBox cbStretch;
  TConfigCheckBox cbProportional;
  TConfigCheckBox cbSound;
  TConfigCheckBox cbMusic;
  TConfigCheckBox CheckBox1;  // "Auto Preview"
  int32_t tbSpeedPosition = 0;
  std::string lblTitleCaption = "Title";
  std::string lblDescCaption = "Description";
  TBitmap32 imgPreview;  // the image control's picture; empty until FormShow draws into it
  bool tmrAnimEnabled = false;

  // Scene state, exposed for the back end and for inspection.
  bool SceneReady() const;
  const TProject* Project() const { return FProject.get(); }
  const TSceneFiles& SceneFiles() const { return *FFiles; }
  bool Closed() const { return FClosed; }
  const std::string& ProgramPath() const { return FProgramPath; }

 private:
  void SetTimer(bool Enabled);
  int32_t SliderSpeed() const;

  TConfigHost& FHost;
  std::string FProgramPath;
  std::unique_ptr<TProject> FProject;
  std::unique_ptr<TAnimEngine> FEngine;
  std::unique_ptr<TBitmap32> FPreviewBitmap;
  std::unique_ptr<TSceneFiles> FFiles;
  bool FShown = false;
  bool FClosed = false;
};

}  // namespace qm
