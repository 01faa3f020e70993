// The saver's windows over the monitors other than the primary, in full screen: each shows
// the frames as its monitor fits them, and is seen or covered on its own. On X11 each is a
// borderless window whose framebuffer takes the frames; under Wayland each is full screen on
// its output and presents through a renderer.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <SDL_rect.h>

#include "app/uMonitors.h"
#include "platform/sdl/uSdlPresenter.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace qm {

class TX11Screen;

class TMonitorWindows {
 public:
  TMonitorWindows(TSaverWindow& Saver, TX11Screen& Screen);
  ~TMonitorWindows() { Close(); }
  TMonitorWindows(const TMonitorWindows&) = delete;
  TMonitorWindows& operator=(const TMonitorWindows&) = delete;

  // Opens a window over every monitor after the first (the primary) that clones none shown
  // already, black until the first frame; the cursor stays hidden over them when it is.
  void Open(const std::vector<TRect>& Monitors, bool CursorHidden);
  void Close();
  // Forgets the windows without a word to the display, whose connection is gone: the process
  // is ending, and the system takes them.
  void Abandon() { FWindows.clear(); }
  bool Empty() const { return FWindows.empty(); }
  void SetSceneFit(bool Stretch, bool Proportional);
  // Sends the frame (its Parts, or all of it when null) to each window that is seen; true
  // when any was sent it.
  bool Draw(const TBitmap32& Frame, const TRect* Parts, size_t Count);
  // Every window is sent the next frame whole.
  void SendWholeNext();
  // The monitor under the window with SDL's WindowId, when it is one of these; null when not.
  const TRect* MonitorOf(uint32_t WindowId) const;
  // An SDL window event (exposed, resized) for one of these windows.
  void WindowEvent(uint32_t WindowId, uint8_t Event);
  // Looks which windows are seen (after TX11Screen::Seen() has read the news), tells Changed
  // of each that changed with the frames it has been sent, and says whether any is seen.
  bool PollSeen(const std::function<void(const TRect& Monitor, bool Seen, int Frames)>& Changed);

 private:
  struct TWindow {
    TMirrorView View;
    SDL_Window* Window = nullptr;
    uint32_t Id = 0;
    unsigned long XWindow = 0;
    SDL_Surface* Surface = nullptr;
    // Wayland: the monitor's picture is kept here and goes up through a texture.
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Texture = nullptr;
    std::vector<uint32_t> Pixels;
  };
  bool OpenX11(const TRect& Monitor);
  bool OpenWayland(const TRect& Monitor, int Display);
  void DrawX11(TWindow& W, const TBitmap32& Frame, const TRect* Parts, size_t Count);
  void DrawWayland(TWindow& W, const TBitmap32& Frame, const TRect* Parts, size_t Count);
  TWindow* Find(uint32_t WindowId);

  TSaverWindow& FSaver;
  TX11Screen& FScreen;
  TSceneFit FFit;
  std::vector<TWindow> FWindows;
  std::vector<TRect> FChanged;
  std::vector<SDL_Rect> FRects;
};

}  // namespace qm
