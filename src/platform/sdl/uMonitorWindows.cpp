/*
 * Opens one extra window per monitor and copies the saver's frame into each window through its
 * TMirrorView. Under X11 a window is a borderless SDL window, drawn through its window surface and
 * watched by TX11Screen for visibility. Under Wayland a window is full screen on an output and
 * drawn through a renderer and a streaming texture, with a copy of the picture kept in Pixels.
 * Draw sends nothing until SetSceneFit has been called. Setting a view's FrameW to -1 forces a
 * refit on the next draw.
 */
#include "platform/sdl/uMonitorWindows.h"

#include <SDL.h>

#include "platform/sdl/uX11Screen.h"

namespace qm {

TMonitorWindows::TMonitorWindows(TSaverWindow& Saver, TX11Screen& Screen) : FSaver(Saver), FScreen(Screen) {
  // Room for 256 changed rectangles, so that most frames add no allocation.
  FChanged.reserve(256);
  FRects.reserve(256);
}

void TMonitorWindows::Close() {
  for (TWindow& W : FWindows) {
    if (W.Texture) SDL_DestroyTexture(W.Texture);
    if (W.Renderer) SDL_DestroyRenderer(W.Renderer);
    // The X window stops being watched before SDL destroys it.
    FScreen.Unwatch(W.XWindow);
    if (W.Window) SDL_DestroyWindow(W.Window);
  }
  FWindows.clear();
}

void TMonitorWindows::Open(const std::vector<TRect>& Monitors, bool CursorHidden) {
  OpenMirrorWindows(Monitors, [&](size_t Index) {
    // Under Wayland, full screen on that output, which SDL picks by the display the position
    // names: SDL numbers the outputs in the order the monitors were read.
    return FSaver.Wayland ? OpenWayland(Monitors[Index], static_cast<int>(Index)) : OpenX11(Monitors[Index]);
  });
  // A new window gets the default cursor; hiding it again needs a change of state.
  if (CursorHidden && !FWindows.empty()) {
    // Enabling and then disabling the cursor makes SDL apply the hidden state to the windows just
    // made.
    SDL_ShowCursor(SDL_ENABLE);
    SDL_ShowCursor(SDL_DISABLE);
  }
  // Keep the keyboard on the primary window; the desktop's background takes it from nobody.
  if (!FWindows.empty() && !FSaver.Desktop()) SDL_RaiseWindow(FSaver.Window);
}

bool TMonitorWindows::OpenWayland(const TRect& Monitor, int Display) {
  TWindow W;
  W.View.Monitor = Monitor;
  // The output is chosen by its SDL display index, which matches the window's place in Monitors.
  W.Window = SDL_CreateWindow(SDL_GetWindowTitle(FSaver.Window), SDL_WINDOWPOS_CENTERED_DISPLAY(Display),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(Display), Monitor.Width(), Monitor.Height(),
                              SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_SKIP_TASKBAR);
  if (!W.Window) return false;
  W.Id = SDL_GetWindowID(W.Window);
  // Only Wayland windows get a renderer; Draw and WindowEvent tell the two kinds apart by it.
  W.Renderer = SDL_CreateRenderer(W.Window, -1, 0);
  if (!W.Renderer) {
    FSaver.Fail(SDL_GetError());
    SDL_DestroyWindow(W.Window);
    return false;
  }
  // The window shows black until the first frame arrives.
  SDL_SetRenderDrawColor(W.Renderer, 0, 0, 0, 255);
  SDL_RenderClear(W.Renderer);
  SDL_RenderPresent(W.Renderer);
  FWindows.push_back(std::move(W));
  return true;
}

bool TMonitorWindows::OpenX11(const TRect& Monitor) {
  TWindow W;
  W.View.Monitor = Monitor;
  W.Window = SDL_CreateWindow("", Monitor.Left, Monitor.Top, Monitor.Width(), Monitor.Height(),
                              SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR |
                                  (FSaver.Desktop() ? SDL_WINDOW_HIDDEN : SDL_WINDOW_ALWAYS_ON_TOP));
  if (!W.Window) return false;
  if (FSaver.Desktop()) {
    // Marked before it is mapped, so that the window manager takes it as the desktop's.
    FScreen.MakeDesktopWindow(XWindowOf(W.Window));
    SDL_ShowWindow(W.Window);
  }
  SDL_SetWindowTitle(W.Window, SDL_GetWindowTitle(FSaver.Window));
  W.Id = SDL_GetWindowID(W.Window);
  W.XWindow = XWindowOf(W.Window);
  FScreen.WatchAlso(W.XWindow);
  if (SDL_Surface* S = SDL_GetWindowSurface(W.Window)) {
    SDL_FillRect(S, nullptr, 0);
    SDL_UpdateWindowSurface(W.Window);
  }
  FWindows.push_back(std::move(W));
  return true;
}

void TMonitorWindows::SetSceneFit(bool Stretch, bool Proportional) {
  FFit = TSceneFit{true, Stretch, Proportional};
  // -1 makes each view refit to the new fit on the next Draw.
  for (TWindow& W : FWindows) W.View.FrameW = -1;
}

bool TMonitorWindows::Draw(const TBitmap32& Frame, const TRect* Parts, size_t Count) {
  // Returns false, drawing nothing, until SetSceneFit has been called.
  if (!FFit.Known) return false;
  bool Sent = false;
  for (TWindow& W : FWindows) {
    // Sent is true as soon as any view takes the frame.
    if (!W.View.TakesFrame()) continue;
    Sent = true;
    if (W.Renderer) DrawWayland(W, Frame, Parts, Count);
    else DrawX11(W, Frame, Parts, Count);
  }
  return Sent;
}

void TMonitorWindows::DrawX11(TWindow& W, const TBitmap32& Frame, const TRect* Parts, size_t Count) {
  SDL_Surface* S = SDL_GetWindowSurface(W.Window);
  // A monitor whose framebuffer is not laid out as our words stays black.
  if (!S || !SameLayout(S)) return;
  // A new surface, for instance after a resize, forces a refit.
  if (S != W.Surface) {
    W.Surface = S;
    W.View.FrameW = -1;
  }
  // After a refit the whole surface is cleared to black before the frame is drawn again.
  if (W.View.Refit(Frame, FFit, S->w, S->h)) SDL_FillRect(S, nullptr, 0);
  // When the view reports a whole redraw, the whole surface is pushed; otherwise only the
  // rectangles in FChanged are.
  if (W.View.Draw(Frame, Parts, Count, static_cast<uint32_t*>(S->pixels), static_cast<size_t>(S->pitch) / 4, FChanged)) {
    SDL_UpdateWindowSurface(W.Window);
    return;
  }
  if (FChanged.empty()) return;
  FRects.clear();
  // TRect holds edges and SDL_Rect holds sizes: {10,20,110,70} becomes {10,20,100,50}.
  for (const TRect& R : FChanged) FRects.push_back(SDL_Rect{R.Left, R.Top, R.Width(), R.Height()});
  SDL_UpdateWindowSurfaceRects(W.Window, FRects.data(), static_cast<int>(FRects.size()));
}

void TMonitorWindows::DrawWayland(TWindow& W, const TBitmap32& Frame, const TRect* Parts, size_t Count) {
  int Width = 0, Height = 0;
  // The renderer's output size in pixels is the one that counts, and it may differ from the
  // monitor's rectangle.
  if (SDL_GetRendererOutputSize(W.Renderer, &Width, &Height) != 0 || Width <= 0 || Height <= 0) return;
  TMirrorView& View = W.View;
  const size_t Size = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  // The texture is write-only; the monitor's picture is kept beside it, so that a frame
  // needs only its changed parts mapped and sent up.
  if (!W.Texture || View.FrameW != Frame.Width() || View.FrameH != Frame.Height() || View.Monitor.Width() != Width ||
      View.Monitor.Height() != Height || W.Pixels.size() != Size) {
    // Also reached when the frame or output size changes, so the texture and Pixels always match
    // the current sizes.
    if (W.Texture) SDL_DestroyTexture(W.Texture);
    // Opaque whatever the frame's top byte holds: the compositor would blend it.
    W.Texture = SDL_CreateTexture(W.Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
    if (!W.Texture) {
      FSaver.Fail(SDL_GetError());
      return;
    }
    SDL_SetTextureBlendMode(W.Texture, SDL_BLENDMODE_NONE);
    // Monitor is resized to the output while its corner stays put: Left 1920 with Width 2560 gives
    // Right 4480.
    View.Monitor.Right = View.Monitor.Left + Width;
    View.Monitor.Bottom = View.Monitor.Top + Height;
    W.Pixels.assign(Size, 0);
    View.FrameW = -1;
    View.Refit(Frame, FFit, Width, Height);
  }
  uint32_t* Pixels = W.Pixels.data();
  const size_t Pitch = static_cast<size_t>(Width);
  // With no Parts, or a whole redraw, the full picture is uploaded; otherwise only the changed
  // rectangles are.
  if (View.Draw(Frame, Parts, Count, Pixels, Pitch, FChanged) || !Parts) {
    SDL_UpdateTexture(W.Texture, nullptr, Pixels, Width * 4);
  } else {
    for (const TRect& R : FChanged) {
      const SDL_Rect Rect{R.Left, R.Top, R.Width(), R.Height()};
      // The source starts at R's top-left corner in Pixels, and the pitch stays a full row of
      // Width words.
      SDL_UpdateTexture(W.Texture, &Rect, Pixels + static_cast<size_t>(R.Top) * Pitch + static_cast<size_t>(R.Left),
                        Width * 4);
    }
  }
  // A failed copy is reported, but the renderer still presents.
  if (SDL_RenderCopy(W.Renderer, W.Texture, nullptr, nullptr) != 0) FSaver.Fail(SDL_GetError());
  SDL_RenderPresent(W.Renderer);
}

void TMonitorWindows::SendWholeNext() {
  // Makes every view send its next frame whole rather than only the changed parts.
  for (TWindow& W : FWindows) W.View.SendWhole = true;
}

TMonitorWindows::TWindow* TMonitorWindows::Find(uint32_t WindowId) {
  for (TWindow& W : FWindows)
    if (W.Id == WindowId) return &W;
  return nullptr;
}

const TRect* TMonitorWindows::MonitorOf(uint32_t WindowId) const {
  for (const TWindow& W : FWindows)
    if (W.Id == WindowId) return &W.View.Monitor;
  return nullptr;
}

void TMonitorWindows::WindowEvent(uint32_t WindowId, uint8_t Event) {
  TWindow* W = Find(WindowId);
  if (!W) return;
  if (Event == SDL_WINDOWEVENT_EXPOSED) {
    // An exposed window is redisplayed at once from its texture or surface, and its next frame is
    // sent whole.
    W->View.SendWhole = true;
    if (W->Renderer) {
      if (W->Texture) SDL_RenderCopy(W->Renderer, W->Texture, nullptr, nullptr);
      SDL_RenderPresent(W->Renderer);
    } else {
      SDL_UpdateWindowSurface(W->Window);
    }
  } else if (Event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    // A size change forces a refit on the next draw.
    W->View.FrameW = -1;
  }
}

bool TMonitorWindows::PollSeen(const std::function<void(const TRect& Monitor, bool Seen, int Frames)>& Changed) {
  bool Any = false;
  for (TWindow& W : FWindows) {
    const bool Seen = FScreen.Seen(W.XWindow);
    Any = Any || Seen;
    // Changed is called only when a window's visibility flips, with that view's frame count; the
    // return value says whether any window is seen now.
    if (Seen == W.View.Seen) continue;
    W.View.Seen = Seen;
    if (Changed) Changed(W.View.Monitor, Seen, W.View.Frames);
  }
  return Any;
}

}  // namespace qm
