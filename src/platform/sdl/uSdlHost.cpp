#include "platform/sdl/uSdlHost.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/uClock.h"
#include "base/uMath.h"
#include "platform/sdl/uMessageBox.h"
#include "platform/sdl/uShmImage.h"
#include "platform/sdl/uSignals.h"
#include "project/uResizer.h"
#include "render/uRectCover.h"

namespace qm {

namespace {

// How often the monitors are read again, to follow one that comes or goes.
constexpr uint32_t MonitorPollMs = 1000;

bool SameLayout(const SDL_Surface* S) {
  return S->format->BytesPerPixel == 4 && S->format->Rmask == 0xFF0000 && S->format->Gmask == 0x00FF00 &&
         S->format->Bmask == 0x0000FF;
}

unsigned long XWindowOf(SDL_Window* Window) {
  SDL_SysWMinfo Info;
  SDL_VERSION(&Info.version);
  if (!SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<unsigned long>(Info.info.x11.window);
}

Display* XDisplayOf(SDL_Window* Window) {
  SDL_SysWMinfo Info;
  SDL_VERSION(&Info.version);
  if (!SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11) return nullptr;
  return Info.info.x11.display;
}

}  // namespace

TSdlHost::TSdlHost(std::optional<int64_t> EmbedWindow) {
  FMirrorRects.reserve(256);
  FPartRects.reserve(256);
  const char* VideoDriver = SDL_GetCurrentVideoDriver();
  FWayland = !EmbedWindow && VideoDriver && std::strcmp(VideoDriver, "wayland") == 0;
  // A foreign window is all the saver has; otherwise it goes where the monitors are.
  if (!EmbedWindow) {
    FMonitors = ReadMonitors();
    FMonitorsRead = GetTickCount();
  }
  if (EmbedWindow) {
    FEmbedded = true;
    FWindow = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(*EmbedWindow)));
  } else {
    FWindow = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  }
  if (!FWindow) {
    std::fprintf(stderr, "quillmere: cannot open a window: %s\n", SDL_GetError());
    return;
  }
  KeepConnectionLossInOrder(XDisplayOf(FWindow));
  // Frames arrive at their final size, so all presentation has to do is copy them. Without
  // a renderer named in SDL_RENDER_DRIVER they go straight into the window's framebuffer,
  // one copy a frame; with one, through a streaming texture. No vsync: the saver paces itself.
  // SDL's Wayland driver offers no framebuffer of its own: there a renderer is the only way.
  const char* Driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if ((Driver && *Driver) || FWayland) CreateRenderer();
}

bool TSdlHost::CreateRenderer() {
  FRenderer = SDL_CreateRenderer(FWindow, -1, 0);
  if (!FRenderer) PresentationFailed(SDL_GetError());
  return FRenderer != nullptr;
}

void TSdlHost::PresentationFailed(const char* What) {
  if (FPresentFailed) return;
  FPresentFailed = true;
  std::fprintf(stderr, "quillmere: cannot show the scene in the window: %s\n", What && *What ? What : "unknown reason");
}

std::vector<TRect> TSdlHost::ReadMonitors() {
  if (!FWayland) return FScreen.Monitors();
  // The compositor lays out its outputs; SDL numbers them, and a window goes full screen on
  // one by that number, so the list keeps SDL's order.
  std::vector<TRect> Layout;
  for (int I = 0; I < SDL_GetNumVideoDisplays(); ++I) {
    SDL_Rect R{};
    if (SDL_GetDisplayBounds(I, &R) == 0 && R.w > 0 && R.h > 0) Layout.push_back(TRect{R.x, R.y, R.x + R.w, R.y + R.h});
  }
  return Layout;
}

TSdlHost::~TSdlHost() {
  // Without a connection SDL would wait for ever for the server's answer to a window going;
  // the process is ending, and the system takes what is left.
  if (XConnectionLost()) return;
  Display* D = FWindow ? XDisplayOf(FWindow) : nullptr;
  // A shared image may outlive the host in a bitmap that still holds it; the server lets go of
  // every one now, while the display is open.
  for (const std::weak_ptr<TShmImage>& Made : FShmMade)
    if (const std::shared_ptr<TShmImage> Image = Made.lock()) Image->Detach();
  FShm.reset();
  if (FShmGc && D) XFreeGC(D, FShmGc);
  DestroyMirrors();
  if (FTexture) SDL_DestroyTexture(FTexture);
  if (FRenderer) SDL_DestroyRenderer(FRenderer);
  if (FWindow) SDL_DestroyWindow(FWindow);
  // The late errors of those requests (a foreign window's drawing context that never
  // worked) reach our handler now, not Xlib's default one, which would end the program
  // once SDL has put it back.
  if (D) XSync(D, False);
}

int32_t TSdlHost::ClientWidth() const {
  int W = 0, H = 0;
  if (FWindow) SDL_GetWindowSize(FWindow, &W, &H);
  return W;
}

int32_t TSdlHost::ClientHeight() const {
  int W = 0, H = 0;
  if (FWindow) SDL_GetWindowSize(FWindow, &W, &H);
  return H;
}

TRect TSdlHost::Primary() const {
  if (!FMonitors.empty()) return FMonitors.front();
  SDL_Rect R{};
  if (SDL_GetDisplayBounds(0, &R) != 0) return TRect{0, 0, ClientWidth(), ClientHeight()};
  return TRect{R.x, R.y, R.x + R.w, R.y + R.h};
}

// The "screen" of the form is the primary monitor; a foreign window is all the saver has.
int32_t TSdlHost::ScreenWidth() const { return FEmbedded ? ClientWidth() : Primary().Width(); }

int32_t TSdlHost::ScreenHeight() const { return FEmbedded ? ClientHeight() : Primary().Height(); }

// Before the window is mapped its frame cannot be measured: SetBounds then gives the client
// area the outer bounds' size, and the window manager puts the frame's corner at their corner
// (the X default gravity). Leaving the room a usual frame takes keeps all of it on the screen.
constexpr int32_t FrameRoomSide = 8, FrameRoomTop = 40;

bool TSdlHost::FrameKnown(int& BTop, int& BLeft, int& BBottom, int& BRight) const {
  BTop = BLeft = BBottom = BRight = 0;
  if (!FWindow || FEmbedded || FWayland) return false;
  // X11 answers zeros, not an error, until the window manager has told the frame's size.
  return SDL_GetWindowBordersSize(FWindow, &BTop, &BLeft, &BBottom, &BRight) == 0 &&
         BTop + BLeft + BBottom + BRight > 0;
}

TRect TSdlHost::WorkArea() const {
  const TRect P = Primary();
  TRect Work{0, 0, P.Width(), P.Height()};
  if (FEmbedded) return Work;
  // The usable bounds of the display that is the primary monitor, made relative to it.
  for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
    SDL_Rect B{}, U{};
    if (SDL_GetDisplayBounds(d, &B) != 0 || B.x != P.Left || B.y != P.Top) continue;
    if (SDL_GetDisplayUsableBounds(d, &U) == 0 && U.w > 0 && U.h > 0) {
      Work.Left = std::max(0, U.x - P.Left);
      Work.Top = std::max(0, U.y - P.Top);
      Work.Right = std::min(P.Width(), U.x + U.w - P.Left);
      Work.Bottom = std::min(P.Height(), U.y + U.h - P.Top);
    }
    break;
  }
  int BTop, BLeft, BBottom, BRight;
  if (!FWayland && !FrameKnown(BTop, BLeft, BBottom, BRight) && Work.Width() > 2 * FrameRoomSide &&
      Work.Height() > FrameRoomTop + FrameRoomSide) {
    Work.Right -= 2 * FrameRoomSide;
    Work.Bottom -= FrameRoomTop + FrameRoomSide;
  }
  return Work;
}

void TSdlHost::GetFrameSize(int32_t& Width, int32_t& Height) const {
  int BTop, BLeft, BBottom, BRight;
  FrameKnown(BTop, BLeft, BBottom, BRight);
  Width = BLeft + BRight;
  Height = BTop + BBottom;
}

void TSdlHost::SetFullScreenStyle(bool FullScreen) {
  FFullScreen = FullScreen;
  if (FEmbedded || !FWindow) return;
  if (FWayland) {
    // A Wayland client cannot place its windows; full screen is the compositor's own state,
    // which takes the whole output with no title bar. The size is the output's from the
    // start, so that the scene is fitted to it before the compositor has answered.
    if (FullScreen) {
      const TRect Output = Primary();
      SDL_SetWindowSize(FWindow, std::max(1, Output.Width()), std::max(1, Output.Height()));
    }
    SDL_SetWindowFullscreen(FWindow, FullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  SDL_SetWindowBordered(FWindow, FullScreen ? SDL_FALSE : SDL_TRUE);
  SDL_SetWindowResizable(FWindow, FullScreen ? SDL_FALSE : SDL_TRUE);
}

void TSdlHost::SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  if (FEmbedded || !FWindow) return;
  FRequested = TRect{Left, Top, Left + Width, Top + Height};
  if (FWayland && FFullScreen) {
    // The compositor sizes a full-screen window to its output.
    if (FRenderer) RecreateTexture();
    if (FForm) FForm->FormResize();
    return;
  }
  // The form places the window on the primary monitor, wherever that lies on the screen.
  const TRect Origin = Primary();
  Left += Origin.Left;
  Top += Origin.Top;
  if (FFullScreen) {
    // A borderless, always-on-top window over the screen. The desktop's full-screen state
    // would make SDL wait for a window manager's answer (100 ms without one) before the
    // first frame.
    // A mapped window's move is waited for (SDL syncs with the server, which may still be
    // busy with the black of ShowBlackAtOnce); a window already in place is not moved again.
    int CurX = 0, CurY = 0, CurW = 0, CurH = 0;
    SDL_GetWindowPosition(FWindow, &CurX, &CurY);
    SDL_GetWindowSize(FWindow, &CurW, &CurH);
    if (CurX != Left || CurY != Top) SDL_SetWindowPosition(FWindow, Left, Top);
    if (CurW != std::max(1, Width) || CurH != std::max(1, Height))
      SDL_SetWindowSize(FWindow, std::max(1, Width), std::max(1, Height));
  } else {
    // Outer bounds: the frame, where a window manager draws one, comes off the client area.
    int BTop = 0, BLeft = 0, BBottom = 0, BRight = 0;
    SDL_GetWindowBordersSize(FWindow, &BTop, &BLeft, &BBottom, &BRight);
    SDL_SetWindowPosition(FWindow, Left + BLeft, Top + BTop);
    SDL_SetWindowSize(FWindow, std::max(1, Width - BLeft - BRight), std::max(1, Height - BTop - BBottom));
  }
  // The framebuffer is fetched when the first frame is drawn, once the window has its size.
  if (FRenderer) RecreateTexture();
  if (FForm) FForm->FormResize();
}

void TSdlHost::SetCaption(const std::string& Caption) {
  if (FWindow && !FEmbedded) SDL_SetWindowTitle(FWindow, Caption.c_str());
}

void TSdlHost::ShowCursor(bool Show) {
  if (FEmbedded) return;
  FCursorHidden = !Show;
  SDL_ShowCursor(Show ? SDL_ENABLE : SDL_DISABLE);
}

void TSdlHost::SetSceneFit(bool Stretch, bool Proportional) {
  FFitKnown = true;
  FFitStretch = Stretch;
  FFitProportional = Proportional;
  for (TMirror& M : FMirrors) M.FrameW = -1;
}

void TSdlHost::SetTopmost(bool Topmost) {
  if (FWindow && !FEmbedded) SDL_SetWindowAlwaysOnTop(FWindow, Topmost ? SDL_TRUE : SDL_FALSE);
}

void TSdlHost::RecreateTexture() {
  // SDL's framebuffer would be a second full-size copy of every frame.
  if (!FRenderer && ShmUsable()) return;
  const int32_t W = ClientWidth(), H = ClientHeight();
  // SDL drops the framebuffer on any change of size or full-screen state and hands out a
  // new one; asking is cheap while the old one is still valid.
  if (!FRenderer && FSurface && SDL_GetWindowSurface(FWindow) == FSurface) return;
  if (FRenderer && W == FTextureW && H == FTextureH && FTexture) return;
  if (FTexture) SDL_DestroyTexture(FTexture);
  FTexture = nullptr;
  FSurface = nullptr;
  FTextureW = FTextureH = 0;
  if (W <= 0 || H <= 0) return;
  if (!FRenderer) {
    // The window's own framebuffer; SDL recreates it when the window's size changed.
    FSurface = SDL_GetWindowSurface(FWindow);
    if (!FSurface) {
      // A video driver without a framebuffer of its own still has renderers; once neither
      // worked, trying again every frame would only cost time.
      const std::string Why = SDL_GetError();
      if (FEmbedded || FPresentFailed || !CreateRenderer()) {
        PresentationFailed(Why.c_str());
        return;
      }
      RecreateTexture();
      return;
    }
    // Only the surround of the first frame drawn into it is filled black (DrawBitmap); the
    // frame's own rectangle would be written twice.
    FBlackSurround = true;
    FTextureW = FSurface->w;
    FTextureH = FSurface->h;
    FSendWhole = true;  // the black around the frame goes out once
    FDirect = FSurface->format->BytesPerPixel == 4 && FSurface->format->Rmask == 0xFF0000 &&
              FSurface->format->Gmask == 0x00FF00 && FSurface->format->Bmask == 0x0000FF;
    return;
  }
  // Frame words are ARGB8888. Where the window is XRGB8888 (RGB888) the texture takes that
  // name for the same layout, so that copying it to the window is a plain copy rather
  // than a per-pixel conversion that drops the alpha byte.
  // A Wayland compositor takes a window's alpha as its own: frames must go out opaque.
  const Uint32 Format = FWayland || SDL_GetWindowPixelFormat(FWindow) == SDL_PIXELFORMAT_RGB888
                            ? SDL_PIXELFORMAT_RGB888
                            : SDL_PIXELFORMAT_ARGB8888;
  FTexture = SDL_CreateTexture(FRenderer, Format, SDL_TEXTUREACCESS_STREAMING, W, H);
  if (!FTexture) {
    PresentationFailed(SDL_GetError());
    return;
  }
  // Frames are opaque whatever their top byte holds; blending would cost a pass per pixel.
  SDL_SetTextureBlendMode(FTexture, SDL_BLENDMODE_NONE);
  FTextureW = W;
  FTextureH = H;
  // The window's background is black; only the frame's rectangle is uploaded later.
  void* Pixels = nullptr;
  int Pitch = 0;
  if (SDL_LockTexture(FTexture, nullptr, &Pixels, &Pitch) == 0) {
    for (int32_t Y = 0; Y < H; ++Y)
      std::memset(static_cast<uint8_t*>(Pixels) + static_cast<size_t>(Y) * static_cast<size_t>(Pitch), 0,
                  static_cast<size_t>(W) * 4);
    SDL_UnlockTexture(FTexture);
  }
}

void TSdlHost::DrawBitmap(const TBitmap32& Bitmap, int32_t X, int32_t Y) {
  if (!FPrimarySeen) {
    FrameUnseen(Bitmap, nullptr, 0);
    return;
  }
  if (ShmDraw(Bitmap, X, Y, nullptr, 0)) return;
  // A foreign window may have been resized by its owner, and the framebuffer may be new.
  if (FEmbedded || !FRenderer) RecreateTexture();
  if (!FTexture && !FSurface) return;
  const int32_t X0 = std::max(0, X), Y0 = std::max(0, Y);
  const int32_t X1 = std::min(FTextureW, X + Bitmap.Width());
  const int32_t Y1 = std::min(FTextureH, Y + Bitmap.Height());
  SDL_Rect Rect{X0, Y0, X1 - X0, Y1 - Y0};
  const bool Any = X1 > X0 && Y1 > Y0;
  const uint32_t* Source = Any ? Bitmap.ScanLine(Y0 - Y) + (X0 - X) : nullptr;
  DrawMirrors(Bitmap, nullptr, 0);
  if (FTexture) {
    // Pixels go up as they are: the bitmap's words are the texture's layout.
    if (Any) SDL_UpdateTexture(FTexture, &Rect, Source, Bitmap.Width() * 4);
    Present();
    OpenPendingMirrors(Bitmap);
    return;
  }
  if (FBlackSurround) {
    FillSurround(Any ? TRect{Rect.x, Rect.y, Rect.x + Rect.w, Rect.y + Rect.h} : TRect{});
    FBlackSurround = false;
  }
  if (Any) {
    uint8_t* Target = static_cast<uint8_t*>(FSurface->pixels) + static_cast<size_t>(Y0) * static_cast<size_t>(FSurface->pitch) +
                      static_cast<size_t>(X0) * FSurface->format->BytesPerPixel;
    if (FDirect) {
      for (int32_t Row = 0; Row < Rect.h; ++Row)
        std::memcpy(Target + static_cast<size_t>(Row) * static_cast<size_t>(FSurface->pitch),
                    Source + static_cast<size_t>(Row) * static_cast<size_t>(Bitmap.Width()), static_cast<size_t>(Rect.w) * 4);
    } else {
      SDL_ConvertPixels(Rect.w, Rect.h, SDL_PIXELFORMAT_ARGB8888, Source, Bitmap.Width() * 4, FSurface->format->format,
                        Target, FSurface->pitch);
    }
  }
  FLastRect = Any ? Rect : SDL_Rect{0, 0, 0, 0};
  FLastBits = FDirect ? Bitmap.Bits() : nullptr;
  FLastX = X;
  FLastY = Y;
  FLastW = Bitmap.Width();
  FLastH = Bitmap.Height();
  Present();
  OpenPendingMirrors(Bitmap);
}

void TSdlHost::FrameUnseen(const TBitmap32& Bitmap, const TRect* Parts, size_t Count) {
  // Once it can be seen again it gets the whole of a frame, not parts of one it never had.
  FSendWhole = true;
  if (DrawMirrors(Bitmap, Parts, Count)) FramePresented(false);
  OpenPendingMirrors(Bitmap);
}

void TSdlHost::OpenPendingMirrors(const TBitmap32& Frame) {
  if (!FMirrorsPending) return;
  RebuildMirrors();
  DrawMirrors(Frame, nullptr, 0);
}

void TSdlHost::FillSurround(const TRect& Frame) {
  if (Frame.Right <= Frame.Left || Frame.Bottom <= Frame.Top) {
    SDL_FillRect(FSurface, nullptr, 0);
    return;
  }
  const SDL_Rect Around[4] = {{0, 0, FTextureW, Frame.Top},
                              {0, Frame.Bottom, FTextureW, FTextureH - Frame.Bottom},
                              {0, Frame.Top, Frame.Left, Frame.Height()},
                              {Frame.Right, Frame.Top, FTextureW - Frame.Right, Frame.Height()}};
  for (const SDL_Rect& R : Around)
    if (R.w > 0 && R.h > 0) SDL_FillRect(FSurface, &R, 0);
}

void TSdlHost::DrawBitmapParts(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) {
  if (!FPrimarySeen) {
    FrameUnseen(Bitmap, Parts, Count);
    return;
  }
  if (ShmDraw(Bitmap, X, Y, Parts, Count)) return;
  if (FEmbedded || !FRenderer) RecreateTexture();
  // Only a framebuffer that still holds this bitmap's previous draw can take parts of it.
  if (!FSurface || !FDirect || FSendWhole || FLastBits != Bitmap.Bits() || FLastX != X || FLastY != Y ||
      FLastW != Bitmap.Width() || FLastH != Bitmap.Height()) {
    DrawBitmap(Bitmap, X, Y);
    return;
  }
  // The visible part of the bitmap, in its own coordinates.
  const int32_t VX0 = std::max(0, -X), VY0 = std::max(0, -Y);
  const int32_t VX1 = std::min(Bitmap.Width(), FTextureW - X), VY1 = std::min(Bitmap.Height(), FTextureH - Y);
  uint8_t* Pixels = static_cast<uint8_t*>(FSurface->pixels);
  const size_t Pitch = static_cast<size_t>(FSurface->pitch);
  for (size_t I = 0; I < Count; ++I) {
    const int32_t X0 = std::max(Parts[I].Left, VX0), X1 = std::min(Parts[I].Right, VX1);
    const int32_t Y0 = std::max(Parts[I].Top, VY0), Y1 = std::min(Parts[I].Bottom, VY1);
    if (X1 <= X0 || Y1 <= Y0) continue;
    const size_t Bytes = static_cast<size_t>(X1 - X0) * 4;
    for (int32_t Row = Y0; Row < Y1; ++Row)
      std::memcpy(Pixels + static_cast<size_t>(Row + Y) * Pitch + static_cast<size_t>(X0 + X) * 4, Bitmap.ScanLine(Row) + X0,
                  Bytes);
  }
  // The X server is sent the changed parts alone, as bands of the framebuffer (which holds
  // the previous frame between the parts), instead of the frame's whole rectangle.
  PresentedCover(Parts, Count, TRect{VX0, VY0, VX1, VY1}, FCover);
  FPartRects.clear();
  for (const TRect& R : FCover) FPartRects.push_back(SDL_Rect{R.Left + X, R.Top + Y, R.Width(), R.Height()});
  FPresentParts = true;
  DrawMirrors(Bitmap, Parts, Count);
  Present();
}

bool TSdlHost::DrawMirrors(const TBitmap32& Frame, const TRect* Parts, size_t Count) {
  if (!FFitKnown) return false;
  bool Sent = false;
  for (TMirror& M : FMirrors) {
    // A covered monitor is sent nothing, and the whole frame once it can be seen again.
    if (!M.Seen) {
      M.SendWhole = true;
      continue;
    }
    Sent = true;
    ++M.Frames;
    if (M.Renderer) {
      DrawWaylandMirror(M, Frame, Parts, Count);
      continue;
    }
    SDL_Surface* S = SDL_GetWindowSurface(M.Window);
    // A monitor whose framebuffer is not laid out as our words stays black.
    if (!S || !SameLayout(S)) continue;
    if (S != M.Surface || M.FrameW != Frame.Width() || M.FrameH != Frame.Height()) {
      M.Surface = S;
      M.FrameW = Frame.Width();
      M.FrameH = Frame.Height();
      M.Map.Set(M.FrameW, M.FrameH, FitOnMonitor(FFitStretch, FFitProportional, M.FrameW, M.FrameH, S->w, S->h), S->w, S->h);
      SDL_FillRect(S, nullptr, 0);
      M.SendWhole = true;
    }
    uint32_t* Pixels = static_cast<uint32_t*>(S->pixels);
    const size_t Pitch = static_cast<size_t>(S->pitch) / 4;
    FMirrorRects.clear();
    if (!Parts || M.SendWhole) {
      const TRect R = M.Map.Draw(Frame, TRect{0, 0, Frame.Width(), Frame.Height()}, Pixels, Pitch);
      if (R.Right > R.Left) FMirrorRects.push_back(SDL_Rect{R.Left, R.Top, R.Width(), R.Height()});
    } else {
      for (size_t I = 0; I < Count; ++I) {
        const TRect R = M.Map.Draw(Frame, Parts[I], Pixels, Pitch);
        if (R.Right > R.Left) FMirrorRects.push_back(SDL_Rect{R.Left, R.Top, R.Width(), R.Height()});
      }
    }
    if (M.SendWhole) SDL_UpdateWindowSurface(M.Window);
    else if (!FMirrorRects.empty())
      SDL_UpdateWindowSurfaceRects(M.Window, FMirrorRects.data(), static_cast<int>(FMirrorRects.size()));
    M.SendWhole = false;
  }
  return Sent;
}

void TSdlHost::DrawWaylandMirror(TMirror& M, const TBitmap32& Frame, const TRect* Parts, size_t Count) {
  int W = 0, H = 0;
  if (SDL_GetRendererOutputSize(M.Renderer, &W, &H) != 0 || W <= 0 || H <= 0) return;
  // The texture is write-only; the monitor's picture is kept beside it, so that a frame
  // needs only its changed parts mapped and sent up.
  if (!M.Texture || M.FrameW != Frame.Width() || M.FrameH != Frame.Height() || M.Monitor.Width() != W ||
      M.Monitor.Height() != H || M.Pixels.size() != static_cast<size_t>(W) * static_cast<size_t>(H)) {
    if (M.Texture) SDL_DestroyTexture(M.Texture);
    // Opaque whatever the frame's top byte holds: the compositor would blend it.
    M.Texture = SDL_CreateTexture(M.Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, W, H);
    if (!M.Texture) {
      PresentationFailed(SDL_GetError());
      return;
    }
    SDL_SetTextureBlendMode(M.Texture, SDL_BLENDMODE_NONE);
    M.Monitor.Right = M.Monitor.Left + W;
    M.Monitor.Bottom = M.Monitor.Top + H;
    M.Pixels.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
    M.FrameW = Frame.Width();
    M.FrameH = Frame.Height();
    M.Map.Set(M.FrameW, M.FrameH, FitOnMonitor(FFitStretch, FFitProportional, M.FrameW, M.FrameH, W, H), W, H);
    M.SendWhole = true;
  }
  uint32_t* Pixels = M.Pixels.data();
  const size_t Pitch = static_cast<size_t>(W);
  if (!Parts || M.SendWhole) {
    M.Map.Draw(Frame, TRect{0, 0, Frame.Width(), Frame.Height()}, Pixels, Pitch);
    SDL_UpdateTexture(M.Texture, nullptr, Pixels, W * 4);
  } else {
    for (size_t I = 0; I < Count; ++I) {
      const TRect R = M.Map.Draw(Frame, Parts[I], Pixels, Pitch);
      if (R.Right <= R.Left || R.Bottom <= R.Top) continue;
      const SDL_Rect Rect{R.Left, R.Top, R.Width(), R.Height()};
      SDL_UpdateTexture(M.Texture, &Rect, Pixels + static_cast<size_t>(R.Top) * Pitch + static_cast<size_t>(R.Left), W * 4);
    }
  }
  M.SendWhole = false;
  if (SDL_RenderCopy(M.Renderer, M.Texture, nullptr, nullptr) != 0) PresentationFailed(SDL_GetError());
  SDL_RenderPresent(M.Renderer);
}

void TSdlHost::DestroyMirrors() {
  for (TMirror& M : FMirrors) {
    if (M.Texture) SDL_DestroyTexture(M.Texture);
    if (M.Renderer) SDL_DestroyRenderer(M.Renderer);
    FScreen.Unwatch(M.XWindow);
    if (M.Window) SDL_DestroyWindow(M.Window);
  }
  FMirrors.clear();
}

void TSdlHost::RebuildMirrors() {
  FMirrorsPending = false;
  DestroyMirrors();
  if (FEmbedded || !FFullScreen || !FShown || FMonitors.size() < 2) return;
  auto Overlap = [](const TRect& A, const TRect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
  };
  for (size_t I = 1; I < FMonitors.size(); ++I) {
    const TRect& Mon = FMonitors[I];
    // A monitor that clones part of another shows that one's window already.
    bool Clone = Overlap(Mon, Primary());
    for (const TMirror& Other : FMirrors) Clone = Clone || Overlap(Mon, Other.Monitor);
    if (Clone) continue;
    TMirror M;
    M.Monitor = Mon;
    if (FWayland) {
      // Full screen on that output, which SDL picks by the display the position names.
      M.Display = static_cast<int>(I);
      M.Window = SDL_CreateWindow(SDL_GetWindowTitle(FWindow), SDL_WINDOWPOS_CENTERED_DISPLAY(M.Display),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(M.Display), Mon.Width(), Mon.Height(),
                                  SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_SKIP_TASKBAR);
      if (!M.Window) continue;
      M.Id = SDL_GetWindowID(M.Window);
      M.Renderer = SDL_CreateRenderer(M.Window, -1, 0);
      if (!M.Renderer) {
        PresentationFailed(SDL_GetError());
        SDL_DestroyWindow(M.Window);
        continue;
      }
      SDL_SetRenderDrawColor(M.Renderer, 0, 0, 0, 255);
      SDL_RenderClear(M.Renderer);
      SDL_RenderPresent(M.Renderer);
      FMirrors.push_back(std::move(M));
      continue;
    }
    M.Window = SDL_CreateWindow("", Mon.Left, Mon.Top, Mon.Width(), Mon.Height(),
                                SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR |
                                    (FDesktop ? SDL_WINDOW_HIDDEN : SDL_WINDOW_ALWAYS_ON_TOP));
    if (!M.Window) continue;
    if (FDesktop) {
      // Marked before it is mapped, so that the window manager takes it as the desktop's.
      FScreen.MakeDesktopWindow(XWindowOf(M.Window));
      SDL_ShowWindow(M.Window);
    }
    SDL_SetWindowTitle(M.Window, SDL_GetWindowTitle(FWindow));
    M.Id = SDL_GetWindowID(M.Window);
    M.XWindow = XWindowOf(M.Window);
    FScreen.WatchAlso(M.XWindow);
    if (SDL_Surface* S = SDL_GetWindowSurface(M.Window)) {
      SDL_FillRect(S, nullptr, 0);
      SDL_UpdateWindowSurface(M.Window);
    }
    FMirrors.push_back(M);
  }
  // A new window gets the default cursor; hiding it again needs a change of state.
  if (FCursorHidden && !FMirrors.empty()) {
    SDL_ShowCursor(SDL_ENABLE);
    SDL_ShowCursor(SDL_DISABLE);
  }
  // Keep the keyboard on the primary window; the desktop's background takes it from nobody.
  if (!FMirrors.empty() && !FDesktop) SDL_RaiseWindow(FWindow);
}

TSdlHost::TMirror* TSdlHost::MirrorOf(uint32_t WindowId) {
  for (TMirror& M : FMirrors)
    if (M.Id == WindowId) return &M;
  return nullptr;
}

void TSdlHost::PlaceWindow() {
  if (FEmbedded || FWayland || !FWindow || FRequested.Right <= FRequested.Left) return;
  const TRect Origin = Primary();
  if (FFullScreen) {
    SDL_SetWindowPosition(FWindow, FRequested.Left + Origin.Left, FRequested.Top + Origin.Top);
  }
}

void TSdlHost::PollScreen() {
  const uint32_t Now = GetTickCount();
  if (!FEmbedded && TickDiff(Now, FMonitorsRead) >= MonitorPollMs) {
    FMonitorsRead = Now;
    std::vector<TRect> Layout = ReadMonitors();
    if (!Layout.empty() && Layout != FMonitors) {
      FMonitors = std::move(Layout);
      PlaceWindow();
      RebuildMirrors();
      FSendWhole = true;
    }
  }
  // Each monitor's window is seen or covered on its own; frames are made while any is seen.
  FScreen.Seen();
  bool PrimarySeen = FScreen.Seen(FWatchedWindow);
  if (!FEmbedded)
    PrimarySeen = PrimarySeen && !(SDL_GetWindowFlags(FWindow) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
  if (PrimarySeen != FPrimarySeen) {
    FPrimarySeen = PrimarySeen;
    if (PrimarySeen) FSendWhole = true;
    if (!FMirrors.empty() && OnMonitorSeenChange) OnMonitorSeenChange(Primary(), PrimarySeen, FPrimaryFrames);
  }
  bool Seen = PrimarySeen;
  for (TMirror& M : FMirrors) {
    const bool MirrorSeen = FScreen.Seen(M.XWindow);
    Seen = Seen || MirrorSeen;
    if (MirrorSeen == M.Seen) continue;
    M.Seen = MirrorSeen;
    if (OnMonitorSeenChange) OnMonitorSeenChange(M.Monitor, MirrorSeen, M.Frames);
  }
  if (Seen == FSeen) return;
  FSeen = Seen;
  // The whole frame goes out again once the window can be seen.
  if (Seen) FSendWhole = true;
  for (TMirror& M : FMirrors) M.SendWhole = true;
  if (FForm && !FClosed) FForm->FormVisibleChange(Seen);
  if (OnSeenChange) OnSeenChange(Seen);
}

void TSdlHost::Present() {
  if (FTexture && FRenderer) {
    if (SDL_RenderCopy(FRenderer, FTexture, nullptr, nullptr) != 0) PresentationFailed(SDL_GetError());
    SDL_RenderPresent(FRenderer);
  } else if (FSurface) {
    // Only the frame's rectangle changes (after a draw of parts, only those); the black
    // around it was sent once.
    int Sent = 0;
    if (FSendWhole || FLastRect.w == 0) Sent = SDL_UpdateWindowSurface(FWindow);
    else if (!FPresentParts) Sent = SDL_UpdateWindowSurfaceRects(FWindow, &FLastRect, 1);
    else if (!FPartRects.empty())
      Sent = SDL_UpdateWindowSurfaceRects(FWindow, FPartRects.data(), static_cast<int>(FPartRects.size()));
    if (Sent != 0) PresentationFailed(SDL_GetError());
    FSendWhole = false;
    FPresentParts = false;
  } else {
    return;
  }
  FramePresented(true);
}

void TSdlHost::FramePresented(bool OnPrimary) {
  if (OnPrimary) ++FPrimaryFrames;
  if (++FFrames == 1 && OnFirstFrame) OnFirstFrame();
}

bool TSdlHost::ShmUsable() {
  if (FShmOff) return false;
  if (FShmGc) return true;
  // A foreign window is drawn as its owner allows; Wayland and renderers have no X window.
  Display* D = !FEmbedded && !FWayland && !FRenderer && FWindow ? XDisplayOf(FWindow) : nullptr;
  FXWindow = D ? XWindowOf(FWindow) : 0;
  if (!D || FXWindow == 0 || XConnectionLost() || !TShmImage::Supported(D)) {
    FShmOff = true;
    return false;
  }
  XGCValues Values{};
  Values.foreground = 0;  // black in the only layout shared images take
  Values.graphics_exposures = False;
  FShmGc = XCreateGC(D, static_cast<::Window>(FXWindow), GCForeground | GCGraphicsExposures, &Values);
  if (!FShmGc) FShmOff = true;
  return FShmGc != nullptr;
}

bool TSdlHost::ShmImageFor(int32_t Width, int32_t Height) {
  if (!ShmUsable() || Width <= 0 || Height <= 0) return false;
  if (FShm && FShm->Width() == Width && FShm->Height() == Height) return true;
  std::shared_ptr<TShmImage> Image = TShmImage::Create(XDisplayOf(FWindow), FXWindow, Width, Height);
  if (!Image) {
    // SDL's framebuffer from now on; it has been shown nothing yet.
    FShmOff = true;
    FShm.reset();
    FSendWhole = true;
    return false;
  }
  // A bitmap may still hold the image it replaces, which then goes when it lets go.
  FShmMade.erase(std::remove_if(FShmMade.begin(), FShmMade.end(), [](const auto& M) { return M.expired(); }),
                 FShmMade.end());
  FShmMade.push_back(Image);
  FShm = std::move(Image);
  FShmShown = false;
  FShmBits = nullptr;
  return true;
}

std::shared_ptr<TPixelStore> TSdlHost::FrameMemory(int32_t Width, int32_t Height) {
  if (!ShmImageFor(Width, Height)) return nullptr;
  return FShm;
}

void TSdlHost::ShmFillSurround(const TRect& Frame) {
  Display* D = XDisplayOf(FWindow);
  const ::Window W = static_cast<::Window>(FXWindow);
  const TRect Around[4] = {{0, 0, FShmWinW, Frame.Top},
                           {0, Frame.Bottom, FShmWinW, FShmWinH},
                           {0, Frame.Top, Frame.Left, Frame.Bottom},
                           {Frame.Right, Frame.Top, FShmWinW, Frame.Bottom}};
  for (const TRect& R : Around)
    if (R.Width() > 0 && R.Height() > 0)
      XFillRectangle(D, W, FShmGc, R.Left, R.Top, static_cast<unsigned>(R.Width()), static_cast<unsigned>(R.Height()));
}

bool TSdlHost::ShmDraw(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) {
  if (!ShmUsable()) return false;
  // The frame composed in the image itself needs no copy; any other goes into it first.
  const bool Lent = FShm && Bitmap.Bits() == FShm->Pixels() && Bitmap.Width() == FShm->Width() &&
                    Bitmap.Height() == FShm->Height() && !Bitmap.Empty();
  if (!Lent && !ShmImageFor(Bitmap.Width(), Bitmap.Height())) {
    if (!Bitmap.Empty()) return false;
  }
  Display* D = XDisplayOf(FWindow);
  const int32_t WinW = ClientWidth(), WinH = ClientHeight();
  if (Bitmap.Empty()) {
    // Nothing to show: a black window.
    FShmWinW = WinW;
    FShmWinH = WinH;
    ShmFillSurround(TRect{});
    XSync(D, False);
    FShmShown = false;
    FramePresented(true);
    return true;
  }
  // Black goes around a frame only where the window has shown none there yet.
  const bool Surround = !FShmShown || FSendWhole || FShmX != X || FShmY != Y || FShmWinW != WinW || FShmWinH != WinH;
  const bool Whole = Surround || !Parts || FShmBits != Bitmap.Bits();
  FShmWinW = WinW;
  FShmWinH = WinH;
  // The visible part of the bitmap, in its own coordinates.
  const TRect Visible{std::max(0, -X), std::max(0, -Y), std::min(Bitmap.Width(), WinW - X),
                      std::min(Bitmap.Height(), WinH - Y)};
  uint32_t* Image = FShm->Pixels();
  const size_t Width = static_cast<size_t>(Bitmap.Width());
  FShm->BeginWrite();
  if (!Lent) {
    if (Whole) {
      std::memcpy(Image, Bitmap.Bits(), Width * static_cast<size_t>(Bitmap.Height()) * 4);
    } else {
      for (size_t I = 0; I < Count; ++I) {
        const int32_t X0 = std::max(Parts[I].Left, 0), X1 = std::min(Parts[I].Right, Bitmap.Width());
        const int32_t Y0 = std::max(Parts[I].Top, 0), Y1 = std::min(Parts[I].Bottom, Bitmap.Height());
        if (X1 <= X0 || Y1 <= Y0) continue;
        for (int32_t Row = Y0; Row < Y1; ++Row)
          std::memcpy(Image + static_cast<size_t>(Row) * Width + static_cast<size_t>(X0), Bitmap.ScanLine(Row) + X0,
                      static_cast<size_t>(X1 - X0) * 4);
      }
    }
  }
  DrawMirrors(Bitmap, Whole ? nullptr : Parts, Whole ? 0 : Count);
  if (Visible.Right > Visible.Left && Visible.Bottom > Visible.Top) {
    if (Whole) {
      if (Surround)
        ShmFillSurround(TRect{Visible.Left + X, Visible.Top + Y, Visible.Right + X, Visible.Bottom + Y});
      if (FSendNextWhole) FShm->Send(FXWindow, FShmGc, Visible, X, Y);
      else FShm->Put(FXWindow, FShmGc, Visible, X, Y);
      FSendNextWhole = false;
    } else {
      // Only the changed parts, as bands of the image (which holds the previous frame between
      // them), go to the server.
      PresentedCover(Parts, Count, Visible, FCover);
      for (const TRect& R : FCover) FShm->Put(FXWindow, FShmGc, R, X, Y);
    }
  } else {
    ShmFillSurround(TRect{});
  }
  // The server has read the image before the next frame is written into it.
  XSync(D, False);
  FShmShown = true;
  FShmBits = Bitmap.Bits();
  FShmX = X;
  FShmY = Y;
  FSendWhole = false;
  FramePresented(true);
  OpenPendingMirrors(Bitmap);
  return true;
}

void TSdlHost::ShmRepaint() {
  Display* D = XDisplayOf(FWindow);
  FShmWinW = ClientWidth();
  FShmWinH = ClientHeight();
  if (!FShm || !FShmShown) {
    ShmFillSurround(TRect{});
  } else {
    const TRect Visible{std::max(0, -FShmX), std::max(0, -FShmY), std::min(FShm->Width(), FShmWinW - FShmX),
                        std::min(FShm->Height(), FShmWinH - FShmY)};
    if (Visible.Right > Visible.Left && Visible.Bottom > Visible.Top) {
      ShmFillSurround(TRect{Visible.Left + FShmX, Visible.Top + FShmY, Visible.Right + FShmX, Visible.Bottom + FShmY});
      FShm->Put(FXWindow, FShmGc, Visible, FShmX, FShmY);
    } else {
      ShmFillSurround(TRect{});
    }
  }
  // Only an image put must have been read before the next frame is written into it. A window
  // merely filled black is left to the server, which fills it while the first frame is made.
  if (FShm && FShmShown) {
    XSync(D, False);
    return;
  }
  XFlush(D);
  // The first frame is written into the image next, whole; its pages are mapped now, beside
  // the server's fill, and only now, once the start's larger buffers are gone.
  if (FShm) FShm->Prefault();
}

void TSdlHost::ShowBlackAtOnce() {
  if (!FWindow || FEmbedded || FDesktop || FWayland || !FFullScreen || FShown || FRenderer) return;
  const TRect Screen = Primary();
  SetBounds(0, 0, Screen.Width(), Screen.Height());
  const int32_t W = ClientWidth(), H = ClientHeight();
  // The frame is mostly the screen's size; an image of another size is simply made anew.
  if (!ShmImageFor(W, H)) return;
  ShowCursor(false);
  Show();
  FShmWinW = W;
  FShmWinH = H;
  if (static_cast<int64_t>(W) * H >= FSendFirstFrameFrom) {
    ShmFillSurround(TRect{});
    FSendNextWhole = true;
  } else {
    // The image is still all zeros, which is black.
    FShm->Put(FXWindow, FShmGc, TRect{0, 0, W, H}, 0, 0);
    // Not waited for: the frame's writes into the image wait for it (BeginWrite).
    FShm->MarkBeingRead();
  }
  XFlush(XDisplayOf(FWindow));
  // The first frame is written into the image whole: its pages are mapped into this process
  // beside the scene's start rather than one fault at a time under the first frame's copy.
  // That frame makes them all anyway, so this costs no memory.
  FShm->PrefaultBeside();
}

void TSdlHost::Show() {
  if (!FWindow || FShown) return;
  if (!FEmbedded) {
    if (FDesktop) FScreen.MakeDesktopWindow(XWindowOf(FWindow));
    SDL_ShowWindow(FWindow);
    if (!FDesktop) SDL_RaiseWindow(FWindow);
  }
  FShown = true;
  if (!FWayland) {
    FWatchedWindow = XWindowOf(FWindow);
    FScreen.Watch(FWatchedWindow);
  }
  // The other monitors' windows open right after the first frame is on the primary one, which
  // then comes sooner; they get that frame as soon as they are open.
  if (FFrames > 0) RebuildMirrors();
  else FMirrorsPending = true;
  if (FRenderer) RecreateTexture();
}

void TSdlHost::CheckTerminate() {
  if (FClosed) return;
  if (TerminationRequested()) {
    RequestClose();
    return;
  }
  const std::string Reason = FScreen.EndReason();
  if (Reason.empty()) return;
  std::fprintf(stderr, "quillmere: %s; ending\n", Reason.c_str());
  FFailed = FScreen.DrawingFailed();
  RequestClose();
}

void TSdlHost::Dispatch(const SDL_Event& Event) {
  if (!FForm || FClosed) return;
  switch (Event.type) {
    case SDL_QUIT:
      RequestClose();
      break;
    case SDL_WINDOWEVENT:
      if (TMirror* M = MirrorOf(Event.window.windowID)) {
        if (Event.window.event == SDL_WINDOWEVENT_CLOSE) {
          RequestClose();
        } else if (Event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          M->SendWhole = true;
          if (M->Renderer) {
            if (M->Texture) SDL_RenderCopy(M->Renderer, M->Texture, nullptr, nullptr);
            SDL_RenderPresent(M->Renderer);
          } else {
            SDL_UpdateWindowSurface(M->Window);
          }
        } else if (Event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          M->FrameW = -1;
        }
        break;
      }
      if (Event.window.event == SDL_WINDOWEVENT_CLOSE) {
        RequestClose();
      } else if (Event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        RecreateTexture();
        FForm->FormResize();
      } else if (Event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        if (FShmGc && !FShmOff) {
          // The image holds the last frame; the black around it is drawn anew.
          ShmRepaint();
          break;
        }
        // The framebuffer still holds the last frame; send all of it again. One that has had
        // no frame yet is black.
        if (FSurface && FBlackSurround) {
          SDL_FillRect(FSurface, nullptr, 0);
          FBlackSurround = false;
        }
        if (FSurface) SDL_UpdateWindowSurface(FWindow);
        else Present();
      }
      break;
    // In a foreign window the input belongs to the window's owner.
    case SDL_MOUSEMOTION:
      if (FEmbedded) break;
      if (const TMirror* M = MirrorOf(Event.motion.windowID)) {
        // In the primary window's coordinates, so that a move across monitors counts as one.
        // A Wayland client is never told where its windows are: the primary one fills its output.
        int WX = Primary().Left, WY = Primary().Top;
        if (!FWayland) SDL_GetWindowPosition(FWindow, &WX, &WY);
        FForm->FormMouseMove(Event.motion.x + M->Monitor.Left - WX, Event.motion.y + M->Monitor.Top - WY);
      } else {
        FForm->FormMouseMove(Event.motion.x, Event.motion.y);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (!FEmbedded) FForm->FormMouseDown();
      break;
    case SDL_KEYDOWN:
      if (!FEmbedded) FForm->FormKeyDown();
      break;
    default:
      break;
  }
}

void TSdlHost::ProcessMessages() {
  SDL_Event Event;
  while (!FClosed && SDL_PollEvent(&Event)) Dispatch(Event);
  CheckTerminate();
}

void TSdlHost::RequestClose() {
  if (FClosed || FInClose || !FForm) return;
  FInClose = true;
  if (FForm->FormCloseQuery()) {
    FForm->FormClose();
    FClosed = true;
  }
  FInClose = false;
}

void TSdlHost::Run() {
  bool IdleDone = false;
  while (!FClosed) {
    SDL_Event Event;
    bool Any = false;
    while (!FClosed && SDL_PollEvent(&Event)) {
      Dispatch(Event);
      Any = true;
    }
    CheckTerminate();
    if (FClosed) break;
    if (Any) IdleDone = false;
    const bool WasSeen = FSeen;
    PollScreen();
    if (FSeen && !WasSeen) IdleDone = false;
    if (FIdle && !IdleDone && FSeen) {
      IdleDone = FIdle();
      continue;
    }
    // Nothing to do until a message arrives; wake now and then to notice a signal.
    if (SDL_WaitEventTimeout(&Event, 100)) {
      Dispatch(Event);
      IdleDone = false;
    }
  }
}

void TSdlHost::ShowMessage(const std::string& Text) {
  std::fprintf(stderr, "quillmere: %s\n", Text.c_str());
  // A foreign window belongs to a host that shows no boxes of ours (a locked screen, say).
  if (!FEmbedded) ShowErrorBox("Quillmere", Text);
}

}  // namespace qm
