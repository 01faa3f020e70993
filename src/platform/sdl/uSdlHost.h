// The saver window on SDL2: a window (or a foreign X window to draw into) and its input. A
// presenter shows the frames in it (uSdlPresenter.h): on its own X11 window from an image
// shared with the X server, which the host lends to whoever composes the frames
// (FrameMemory); otherwise SDL's framebuffer, or a streaming texture where SDL_RENDER_DRIVER
// names a renderer. In full screen it covers the primary monitor, and every other monitor
// gets a window of its own showing the same frames fitted to it (uMonitorWindows.h); input on
// any of them counts. Nothing is rendered while nobody can see the window. Under SDL's
// Wayland driver, which has no framebuffer of its own, every window presents through a
// renderer, and full screen is the compositor's full-screen state on each output rather than
// a placed borderless window. The close protocol and the idle loop are the shared core's.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/uHostCore.h"
#include "platform/sdl/uMonitorWatch.h"
#include "platform/sdl/uMonitorWindows.h"
#include "platform/sdl/uSdlPresenter.h"
#include "platform/sdl/uX11Screen.h"
#include "platform/uPlatform.h"

union SDL_Event;

namespace qm {

class TShmPresenter;

class TSdlHost : public THostCore, private TPresentSink {
 public:
  // EmbedWindow: an X window id to draw into; the window then belongs to another program,
  // which also owns its input.
  explicit TSdlHost(std::optional<int64_t> EmbedWindow);
  ~TSdlHost() override;
  TSdlHost(const TSdlHost&) = delete;
  TSdlHost& operator=(const TSdlHost&) = delete;

  bool Valid() const { return FSaver.Window != nullptr; }
  SDL_Window* Window() const { return FSaver.Window; }
  // Before Show: the windows are the desktop's background (X11 desktop windows, kept below
  // every other window) rather than a saver's, topmost.
  void SetDesktop() {
    if (!FSaver.Embedded()) FSaver.Role = TWindowRole::Desktop;
  }
  void Show();
  // A full-screen saver's window is shown black at once, before the scene is made: the X
  // server then spends that time on its first touch of the screen's memory and of the shared
  // image's (a page fault each, some 16,000 at 3840x2160), in parallel with the making, rather
  // than after the first frame. Does nothing where frames do not go through a shared image.
  // From SendFirstFrameFrom pixels on, the black is filled in instead and the first frame is
  // sent through the connection: there the server's mapping of the whole image would outlast
  // the making, and later frames map only the parts they change.
  void ShowBlackAtOnce();
  static constexpr int64_t SendFirstFrameFrom = 5000000;
  // For tests: the size from which ShowBlackAtOnce sends the first frame.
  void SetSendFirstFrameFrom(int64_t Pixels);
  // True when the saver ended because it could not draw (an X error on its window).
  bool Failed() const { return FFailed; }

  int32_t ClientWidth() const override { return FSaver.Width(); }
  int32_t ClientHeight() const override { return FSaver.Height(); }
  int32_t ScreenWidth() const override;
  int32_t ScreenHeight() const override;
  TRect WorkArea() const override;
  void GetFrameSize(int32_t& Width, int32_t& Height) const override;
  void SetFullScreenStyle(bool FullScreen) override;
  void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) override;
  void SetCaption(const std::string& Caption) override;
  void ShowCursor(bool Show) override;
  void SetTopmost(bool Topmost) override;
  void SetSceneFit(bool Stretch, bool Proportional) override { FOthers.SetSceneFit(Stretch, Proportional); }
  std::shared_ptr<TPixelStore> FrameMemory(int32_t Width, int32_t Height) override;
  void DrawBitmap(const TBitmap32& Bitmap, int32_t X, int32_t Y) override { Draw(Bitmap, X, Y, nullptr, 0); }
  void DrawBitmapParts(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) override {
    Draw(Bitmap, X, Y, Parts, Count);
  }
  void ShowMessage(const std::string& Text) override;

  // With a window on each of several monitors, each is seen or covered on its own: called
  // when the one over Monitor becomes hidden or seen again, with the frames it has been sent.
  std::function<void(const TRect& Monitor, bool Seen, int Frames)> OnMonitorSeenChange;
  // Whether frames go to the X server from the host's shared image (rather than SDL's).
  bool SharedImageInUse() const;

 private:
  // How far the windows are shown: the other monitors' windows open right after the first
  // frame is on the primary one, which then comes sooner.
  enum class TShown { Not, OthersPending, All };
  // Which way frames reach the window; each turns to the next when it cannot.
  enum class TPath { SharedImage, Framebuffer, Renderer };

  TRect Primary() const;
  // The window manager's frame around the window, when it can be measured yet.
  bool FrameKnown(int& BTop, int& BLeft, int& BBottom, int& BRight) const;
  void PlaceWindow();
  void RebuildOthers();
  // Opens the other monitors' windows that Show left for after the first frame, with Frame.
  void OpenPendingOthers(const TBitmap32& Frame);
  // The presenter of the path in use, moving on from any that cannot show frames.
  TSdlPresenter* Presenter();
  void UsePath(TPath Path);
  void Draw(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count);
  // A frame the primary window, covered, is not sent; the others are.
  void FrameUnseen(const TBitmap32& Bitmap, const TRect* Parts, size_t Count);
  void Dispatch(const SDL_Event& Event);
  void WindowEvent(const SDL_Event& Event);

  // THostCore
  bool PumpMessages() override;
  void CheckTerminate() override;
  void UpdateSeen() override;
  bool WaitForMessage() override;
  void SeenChanged(bool Seen) override;
  // TPresentSink
  TPresentSink& Sink() { return *this; }
  void DrawOtherMonitors(const TBitmap32& Frame, const TRect* Parts, size_t Count) override;
  void PresentedOnPrimary() override;

  TSaverWindow FSaver;
  TX11Screen FScreen;
  TMonitorWatch FWatch{FScreen};
  TMonitorWindows FOthers{FSaver, FScreen};
  TPath FPath = TPath::SharedImage;
  std::unique_ptr<TSdlPresenter> FPresenter;
  TShmPresenter* FShm = nullptr;  // FPresenter, on the shared image's path
  int64_t FSendFirstFrameFrom = SendFirstFrameFrom;
  TShown FShown = TShown::Not;
  bool FFullScreen = false;
  bool FCursorHidden = false;
  TRect FRequested;          // the bounds last asked for, relative to the primary
  bool FPrimarySeen = true;  // the primary window (the core knows whether any is)
  int FPrimaryFrames = 0;    // frames sent to it
  unsigned long FWatchedWindow = 0;  // its X window
  bool FFailed = false;
};

}  // namespace qm
