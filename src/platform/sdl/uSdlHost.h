// The saver window on SDL2: a window (or a foreign X window to draw into) whose framebuffer,
// or a streaming texture where SDL_RENDER_DRIVER names a renderer, receives each frame. Its
// own window on X11 skips SDL's framebuffer: frames go to the X server from an image shared
// with it, which the host lends to whoever composes the frames (FrameMemory). In
// full screen it covers the primary monitor, and every other monitor gets a window of its own
// showing the same frames fitted to it; input on any of them counts. Nothing is rendered
// while nobody can see the window. Under SDL's Wayland driver, which has no framebuffer of
// its own, every window presents through a renderer, and full screen is the compositor's
// full-screen state on each output rather than a placed borderless window.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL_rect.h>

#include "app/uMonitors.h"
#include "platform/sdl/uX11Screen.h"
#include "platform/uPlatform.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;
struct _XGC;

namespace qm {

class TShmImage;

class TSdlHost : public TFormHost {
 public:
  // EmbedWindow: an X window id to draw into; the window then belongs to another program,
  // which also owns its input.
  explicit TSdlHost(std::optional<int64_t> EmbedWindow);
  ~TSdlHost() override;
  TSdlHost(const TSdlHost&) = delete;
  TSdlHost& operator=(const TSdlHost&) = delete;

  bool Valid() const { return FWindow != nullptr; }
  SDL_Window* Window() const { return FWindow; }
  // Before Show: the windows are the desktop's background (X11 desktop windows, kept below
  // every other window) rather than a saver's, topmost.
  void SetDesktop() { FDesktop = true; }
  void Attach(TFormEvents* Form) { FForm = Form; }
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
  void SetSendFirstFrameFrom(int64_t Pixels) { FSendFirstFrameFrom = Pixels; }
  // Runs the message loop until the window has closed.
  void Run();
  int FramesPresented() const { return FFrames; }
  // True when the saver ended because it could not draw (an X error on its window).
  bool Failed() const { return FFailed; }

  int32_t ClientWidth() const override;
  int32_t ClientHeight() const override;
  int32_t ScreenWidth() const override;
  int32_t ScreenHeight() const override;
  TRect WorkArea() const override;
  void GetFrameSize(int32_t& Width, int32_t& Height) const override;
  void SetFullScreenStyle(bool FullScreen) override;
  void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) override;
  void SetCaption(const std::string& Caption) override;
  void ShowCursor(bool Show) override;
  void SetTopmost(bool Topmost) override;
  void SetSceneFit(bool Stretch, bool Proportional) override;
  std::shared_ptr<TPixelStore> FrameMemory(int32_t Width, int32_t Height) override;
  void DrawBitmap(const TBitmap32& Bitmap, int32_t X, int32_t Y) override;
  void DrawBitmapParts(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) override;
  void SetIdleHandler(std::function<bool()> Handler) override { FIdle = std::move(Handler); }
  void ProcessMessages() override;
  void RequestClose() override;
  void ShowMessage(const std::string& Text) override;

  // Called once, when the first frame has been presented.
  std::function<void()> OnFirstFrame;
  // Called when the window becomes hidden from everybody or seen again.
  std::function<void(bool Seen)> OnSeenChange;
  // With a window on each of several monitors, each is seen or covered on its own: called
  // when the one over Monitor becomes hidden or seen again, with the frames it has been sent.
  std::function<void(const TRect& Monitor, bool Seen, int Frames)> OnMonitorSeenChange;
  int MirrorCount() const { return static_cast<int>(FMirrors.size()); }
  // Whether frames go to the X server from the host's shared image (rather than SDL's).
  bool SharedImageInUse() const { return FShm != nullptr && !FShmOff; }

 private:
  // A window over another monitor, showing the frames as that monitor fits them.
  struct TMirror {
    SDL_Window* Window = nullptr;
    uint32_t Id = 0;
    unsigned long XWindow = 0;
    TRect Monitor;
    bool Seen = true;
    int Frames = 0;
    SDL_Surface* Surface = nullptr;
    TFrameMapping Map;
    int32_t FrameW = -1, FrameH = -1;
    bool SendWhole = true;
    // Wayland: the monitor's picture is kept here and goes up through a texture.
    int Display = 0;
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Texture = nullptr;
    std::vector<uint32_t> Pixels;
  };
  TRect Primary() const;
  // The window manager's frame around the window, when it can be measured yet.
  bool FrameKnown(int& BTop, int& BLeft, int& BBottom, int& BRight) const;
  std::vector<TRect> ReadMonitors();
  void PlaceWindow();
  void RebuildMirrors();
  // Opens the other monitors' windows that Show left for after the first frame, with Frame.
  void OpenPendingMirrors(const TBitmap32& Frame);
  void DestroyMirrors();
  // Whether any monitor's window was sent the frame (none is while covered).
  bool DrawMirrors(const TBitmap32& Frame, const TRect* Parts, size_t Count);
  void DrawWaylandMirror(TMirror& M, const TBitmap32& Frame, const TRect* Parts, size_t Count);
  bool CreateRenderer();
  // Says once on stderr that frames cannot be shown, and why.
  void PresentationFailed(const char* What);
  TMirror* MirrorOf(uint32_t WindowId);
  void PollScreen();
  void Dispatch(const SDL_Event& Event);
  void RecreateTexture();
  // Fills the framebuffer black outside Frame (all of it for an empty Frame).
  void FillSurround(const TRect& Frame);
  void Present();
  // OnPrimary: the frame went to the primary window (not only to other monitors').
  void FramePresented(bool OnPrimary);
  // A frame the primary window, covered, is not sent; the others are.
  void FrameUnseen(const TBitmap32& Bitmap, const TRect* Parts, size_t Count);
  void CheckTerminate();
  // The shared image's path; false where frames take SDL's (for good once it has failed).
  bool ShmUsable();
  // FShm of Width x Height, made when it has another size; false when none can be made.
  bool ShmImageFor(int32_t Width, int32_t Height);
  // Shows Bitmap through the shared image: Parts when the image holds its previous draw at
  // the same place, else all of it. False: the shared image cannot be used.
  bool ShmDraw(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count);
  // Sends the last frame again whole, black around it (after an exposure).
  void ShmRepaint();
  void ShmFillSurround(const TRect& Frame);

  SDL_Window* FWindow = nullptr;
  SDL_Renderer* FRenderer = nullptr;
  SDL_Texture* FTexture = nullptr;
  SDL_Surface* FSurface = nullptr;  // the window's framebuffer, when there is no renderer
  bool FDirect = false;              // the framebuffer's words are laid out as ours
  bool FBlackSurround = false;       // a new framebuffer: the next whole draw blacks out around it
  bool FMirrorsPending = false;      // Show has run; the other monitors' windows wait for a frame
  SDL_Rect FLastRect{};
  // The bitmap the framebuffer last received whole or in parts, where, and at what size.
  const uint32_t* FLastBits = nullptr;
  int32_t FLastX = 0, FLastY = 0, FLastW = 0, FLastH = 0;
  bool FSendWhole = true;
  int32_t FTextureW = 0, FTextureH = 0;
  bool FEmbedded = false;
  bool FDesktop = false;
  bool FWayland = false;             // SDL's Wayland driver: no framebuffer, no placing
  bool FPresentFailed = false;
  bool FFullScreen = false;
  TFormEvents* FForm = nullptr;
  std::function<bool()> FIdle;
  TX11Screen FScreen;
  std::vector<TRect> FMonitors;  // primary first; empty when X could not tell
  std::vector<TMirror> FMirrors;
  std::vector<SDL_Rect> FMirrorRects;
  // The changed parts of the last draw of parts, as the window is sent them.
  std::vector<TRect> FCover;
  std::vector<SDL_Rect> FPartRects;
  bool FPresentParts = false;
  TRect FRequested;               // the bounds last asked for, relative to the primary
  uint32_t FMonitorsRead = 0;
  bool FShown = false;
  bool FFitKnown = false, FFitStretch = false, FFitProportional = false;
  bool FCursorHidden = false;
  bool FSeen = true;         // any of the windows
  bool FPrimarySeen = true;  // the primary one
  int FPrimaryFrames = 0;    // frames sent to it
  unsigned long FWatchedWindow = 0;  // its X window
  bool FClosed = false;
  bool FFailed = false;
  bool FInClose = false;
  int FFrames = 0;
  // The shared image and what it shows: frames are drawn at (FShmX, FShmY) of a window of
  // FShmWinW x FShmWinH; FShmBits is the bitmap it last received (its own pixels when lent).
  std::shared_ptr<TShmImage> FShm;
  std::vector<std::weak_ptr<TShmImage>> FShmMade;  // every image made, detached at the end
  _XGC* FShmGc = nullptr;
  unsigned long FXWindow = 0;
  bool FShmOff = false;
  bool FShmShown = false;     // the window shows the image's frame (and black around it)
  const uint32_t* FShmBits = nullptr;
  int32_t FShmX = 0, FShmY = 0, FShmWinW = 0, FShmWinH = 0;
  int64_t FSendFirstFrameFrom = SendFirstFrameFrom;
  bool FSendNextWhole = false;  // the next whole frame goes through the connection
};

}  // namespace qm
