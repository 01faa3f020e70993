// Start-up: reads the command line and the program's own name, keeps a single instance,
// and runs exactly one mode: password change, preview, saver (full screen or windowed)
// or configuration. What it needs from the system comes through TStartupPlatform.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"

namespace qm {

enum class TStartMode { None, PasswordChange, Preview, SaverFullScreen, SaverWindowed, Config, Wallpaper };

struct TCommandLine {
  std::string ModeArg;    // first argument, upper-cased, cut to two characters
  std::string HandleArg;  // second argument, upper-cased
  // XScreenSaver's conventions: -root runs the saver, -window-id ID (or the environment's
  // XSCREENSAVER_WINDOW in saver mode) names a window to draw into.
  bool Root = false;
  std::optional<std::string> WindowIdArg;
  // --wallpaper: the scene as the desktop's background (--wallpaper=root: in the root window).
  bool Wallpaper = false;
  bool WallpaperRoot = false;
};

// Args are the arguments after the program name.
TCommandLine ReadCommandLine(const std::vector<std::string>& Args);
// The mode for a mode argument under a program path (its extension tested against ".EXE").
TStartMode ChooseMode(const TCommandLine& Line, const std::string& ProgramFile);
// A decimal window handle; nullopt when Text is not an integer. AllowHex also takes 0x...
std::optional<int64_t> ParseWindowHandle(const std::string& Text, bool AllowHex = false);
// The framework's conversion error for a handle that is not an integer.
std::string InvalidIntegerMessage(const std::string& Text);

enum class TLockResult { Acquired, AlreadyRunning, Unavailable };

// A window of another program that the preview draws into.
class TPreviewTarget {
 public:
  virtual ~TPreviewTarget() = default;
  // Waits until the window is visible; false when it never became so (or is no window).
  virtual bool WaitUntilVisible(int64_t Window) = 0;
  virtual bool GetWindowSize(int64_t Window, int32_t& Width, int32_t& Height) = 0;
  // Puts Picture unscaled at the window's top-left corner, once.
  virtual void DrawPicture(int64_t Window, const TBitmap32& Picture) = 0;
};

class TStartupPlatform {
 public:
  virtual ~TStartupPlatform() = default;
  // The per-user single-instance lock, held until ReleaseInstanceLock or process end.
  virtual TLockResult AcquireInstanceLock() = 0;
  virtual void ReleaseInstanceLock() = 0;
  // Hands the password change to the system (HandleArg names the parent window).
  virtual void ChangePassword(const std::string& HandleArg) = 0;
  // Runs the saver window with the given title until it closes; EmbedWindow, when set,
  // is a foreign window to draw into. HostManaged: a host runs instances side by side, so
  // this one unpacks into a scene folder of its own.
  virtual int RunSaver(const std::string& ProgramFile, const std::string& Title, std::optional<int64_t> EmbedWindow,
                       bool HostManaged) = 0;
  virtual int RunConfig(const std::string& ProgramFile) = 0;
  // The scene as the desktop's background on every monitor, in desktop windows or (Root) the
  // root window; silent, never closed by input. Platforms without one say so.
  virtual int RunWallpaper(const std::string& ProgramFile, const std::string& Title, bool Root) {
    (void)ProgramFile;
    (void)Title;
    (void)Root;
    ShowError("a live wallpaper is not available here");
    return 1;
  }
  virtual TPreviewTarget& PreviewTarget() = 0;
  // An error for the user: stderr, and a message box where a display is available.
  virtual void ShowError(const std::string& Text) = 0;
  // The environment's XSCREENSAVER_WINDOW, when set.
  virtual std::optional<std::string> XScreenSaverWindow() = 0;
};

inline constexpr char SaverTitle[] = "Quillmere Screensaver";
inline constexpr char PreviewFileName[] = "~QZTemp.QZP";

// Draws the project's background, scaled to fill the window, into the preview window.
// Returns the exit code.
int RunPreview(const std::string& ProgramFile, int64_t Window, TPreviewTarget& Target);

// The whole start-up; returns the exit code.
int StandAloneScr(const std::vector<std::string>& Args, const std::string& ProgramFile, TStartupPlatform& Platform);

}  // namespace qm
