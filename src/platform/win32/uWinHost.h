// The saver window on Win32: a borderless topmost popup over the primary monitor (full
// screen) or a framed, resizable window. Frames go straight from the bitmap to the window's
// device context with SetDIBitsToDevice, whole or only the parts that changed. In full screen
// every other monitor gets a window of its own showing the same frames fitted to it, and
// input on any of them counts. The message loop calls the idle handler whenever no message
// waits and otherwise sleeps until one arrives; nothing is rendered while nobody can see the
// window (hidden, minimized, the display off, the session locked); when Run returns, the
// windows are hidden. The close protocol, that loop and the choice of monitors to show the
// frames on are the shared core's.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/uHostCore.h"
#include "app/uMonitors.h"
#include "platform/uPlatform.h"

struct HWND__;
struct HDC__;
struct HINSTANCE__;

namespace qm {

class TWinHost : public THostCore {
 public:
  TWinHost();
  ~TWinHost() override;
  TWinHost(const TWinHost&) = delete;
  TWinHost& operator=(const TWinHost&) = delete;

  bool Valid() const { return FWindow != nullptr; }
  // Shows the window (and, in full screen, one on every other monitor) and gives it the focus.
  void Show();
  // In full screen: the window up at once, black over the primary monitor, before the scene
  // loads, so that input can end the saver while it loads.
  void ShowBlackAtOnce();
  HWND__* Handle() const { return FWindow; }

  int32_t ClientWidth() const override;
  int32_t ClientHeight() const override;
  int32_t ScreenWidth() const override;
  int32_t ScreenHeight() const override;
  void SetFullScreenStyle(bool FullScreen) override;
  void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) override;
  // The primary monitor less the taskbar and docked bars, as the system gives it.
  TRect WorkArea() const override;
  // The frame and caption a framed (WS_OVERLAPPEDWINDOW) window adds to its client area.
  void GetFrameSize(int32_t& Width, int32_t& Height) const override;
  void SetCaption(const std::string& Caption) override;
  void ShowCursor(bool Show) override;
  void SetTopmost(bool Topmost) override;
  void SetSceneFit(bool Stretch, bool Proportional) override;
  void DrawBitmap(const TBitmap32& Bitmap, int32_t X, int32_t Y) override;
  void DrawBitmapParts(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) override;
  void ShowMessage(const std::string& Text) override;

  // Called once the close has run, before the windows are hidden (which can take a while).
  std::function<void()> OnClosed;
  // The session ends: the system may end the process as soon as this returns, so whatever
  // must not be left behind is cleaned up in here, after the close has run.
  std::function<void()> OnSessionEnd;

  // The window procedure's work, for the window and its mirrors.
  intptr_t HandleMessage(HWND__* Window, uint32_t Message, uintptr_t WParam, intptr_t LParam);

 private:
  // A window over another monitor, showing the frames as that monitor fits them.
  struct TMirror {
    TMirrorView View;
    HWND__* Window = nullptr;
    HDC__* Dc = nullptr;
    std::vector<uint32_t> Pixels;  // the monitor's picture, rows top to bottom
  };
  TRect Primary() const;
  void ReadMonitors();
  void RebuildMirrors();
  void DestroyMirrors();
  void DrawMirrors(const TBitmap32& Frame, const TRect* Parts, size_t Count);
  TMirror* MirrorOf(HWND__* Window);
  void ApplyCursor();
  void HideAll();

  // THostCore
  bool PumpMessages() override;
  void UpdateSeen() override;
  bool WaitForMessage() override;
  void SeenChanged(bool Seen) override;
  void FormClosed() override;
  void LoopEnded() override;

  HWND__* FWindow = nullptr;
  HDC__* FDc = nullptr;
  void* FPowerNotify = nullptr;
  // wtsapi32, loaded from the system folder while the window is told of session changes.
  HINSTANCE__* FSessionLibrary = nullptr;
  std::vector<TRect> FMonitors;  // primary first
  std::vector<TMirror> FMirrors;
  // The bitmap the window last received whole or in parts, where, and at what size.
  const uint32_t* FLastBits = nullptr;
  int32_t FLastX = 0, FLastY = 0, FLastW = 0, FLastH = 0;
  std::vector<TRect> FCover;  // the parts of a frame, as fewer rectangles
  std::vector<TRect> FChanged;  // a monitor's rectangles a frame changed
  bool FSendWhole = true;
  bool FFullScreen = false;
  bool FShown = false;
  TSceneFit FFit;
  bool FCursorHidden = false;
  bool FDisplayOn = true;
  bool FSessionLocked = false;
  bool FSizeMoving = false;
};

}  // namespace qm
