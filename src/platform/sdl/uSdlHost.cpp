#include "platform/sdl/uSdlHost.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sdl/uMessageBox.h"
#include "platform/sdl/uRendererPresenter.h"
#include "platform/sdl/uShmPresenter.h"
#include "platform/sdl/uSignals.h"
#include "platform/sdl/uSurfacePresenter.h"

namespace qm {

TSdlHost::TSdlHost(std::optional<int64_t> EmbedWindow) {
  const char* VideoDriver = SDL_GetCurrentVideoDriver();
  FSaver.Wayland = !EmbedWindow && VideoDriver && std::strcmp(VideoDriver, "wayland") == 0;
  // A foreign window is all the saver has; otherwise it goes where the monitors are.
  if (EmbedWindow) {
    FSaver.Role = TWindowRole::Embedded;
    FSaver.Window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(*EmbedWindow)));
  } else {
    FWatch.Start(FSaver.Wayland);
    FSaver.Window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                     SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  }
  if (!FSaver.Window) {
    std::fprintf(stderr, "quillmere: cannot open a window: %s\n", SDL_GetError());
    return;
  }
  KeepConnectionLossInOrder(XDisplayOf(FSaver.Window));
  // Frames arrive at their final size, so all presentation has to do is copy them. Without
  // a renderer named in SDL_RENDER_DRIVER they go from an image shared with the X server, or
  // straight into the window's framebuffer, one copy a frame; with one, through a streaming
  // texture. SDL's Wayland driver offers no framebuffer of its own: there a renderer is the
  // only way.
  const char* Driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if ((Driver && *Driver) || FSaver.Wayland) UsePath(TPath::Renderer);
  if (!FPresenter) UsePath(TPath::SharedImage);
}

TSdlHost::~TSdlHost() {
  // Without a connection SDL would wait for ever for the server's answer to a window going;
  // the process is ending, and the system takes what is left.
  if (XConnectionLost()) {
    static_cast<void>(FPresenter.release());
    FOthers.Abandon();
    return;
  }
  Display* D = XDisplayOf(FSaver.Window);
  // A shared image may outlive the host in a bitmap that still holds it; the server lets go of
  // every one now, while the display is open.
  FShm = nullptr;
  FPresenter.reset();
  FOthers.Close();
  if (FSaver.Window) SDL_DestroyWindow(FSaver.Window);
  // The late errors of those requests (a foreign window's drawing context that never
  // worked) reach our handler now, not Xlib's default one, which would end the program
  // once SDL has put it back.
  if (D) XSync(D, False);
}

void TSdlHost::UsePath(TPath Path) {
  FPath = Path;
  FShm = nullptr;
  FPresenter.reset();
  switch (Path) {
    case TPath::SharedImage: {
      auto Shm = std::make_unique<TShmPresenter>(FSaver, Sink());
      Shm->SetSendFirstFrameFrom(FSendFirstFrameFrom);
      FShm = Shm.get();
      FPresenter = std::move(Shm);
      break;
    }
    case TPath::Framebuffer:
      FPresenter = std::make_unique<TSurfacePresenter>(FSaver, Sink());
      break;
    case TPath::Renderer:
      FPresenter = TRendererPresenter::Create(FSaver, Sink());
      break;
  }
}

TSdlPresenter* TSdlHost::Presenter() {
  while (FPresenter && !FPresenter->Usable()) {
    if (FPath == TPath::SharedImage) {
      UsePath(TPath::Framebuffer);
      continue;
    }
    // A window without a framebuffer may still have renderers; where none can be made either,
    // the framebuffer is asked for again at each frame.
    UsePath(TPath::Renderer);
    // It takes over at once: its texture is made now.
    if (FPresenter) FPresenter->Placed();
    else UsePath(TPath::Framebuffer);
    break;
  }
  return FPresenter.get();
}

void TSdlHost::SetSendFirstFrameFrom(int64_t Pixels) {
  FSendFirstFrameFrom = Pixels;
  if (FShm) FShm->SetSendFirstFrameFrom(Pixels);
}

bool TSdlHost::SharedImageInUse() const { return FShm && FShm->InUse(); }

TRect TSdlHost::Primary() const {
  if (!FWatch.Monitors().empty()) return FWatch.Monitors().front();
  SDL_Rect R{};
  if (SDL_GetDisplayBounds(0, &R) != 0) return TRect{0, 0, ClientWidth(), ClientHeight()};
  return TRect{R.x, R.y, R.x + R.w, R.y + R.h};
}

// The "screen" of the form is the primary monitor; a foreign window is all the saver has.
int32_t TSdlHost::ScreenWidth() const { return FSaver.Embedded() ? ClientWidth() : Primary().Width(); }

int32_t TSdlHost::ScreenHeight() const { return FSaver.Embedded() ? ClientHeight() : Primary().Height(); }

// Before the window is mapped its frame cannot be measured: SetBounds then gives the client
// area the outer bounds' size, and the window manager puts the frame's corner at their corner
// (the X default gravity). Leaving the room a usual frame takes keeps all of it on the screen.
constexpr int32_t FrameRoomSide = 8, FrameRoomTop = 40;

bool TSdlHost::FrameKnown(int& BTop, int& BLeft, int& BBottom, int& BRight) const {
  BTop = BLeft = BBottom = BRight = 0;
  if (!FSaver.Window || FSaver.Embedded() || FSaver.Wayland) return false;
  // X11 answers zeros, not an error, until the window manager has told the frame's size.
  return SDL_GetWindowBordersSize(FSaver.Window, &BTop, &BLeft, &BBottom, &BRight) == 0 &&
         BTop + BLeft + BBottom + BRight > 0;
}

TRect TSdlHost::WorkArea() const {
  const TRect P = Primary();
  TRect Work{0, 0, P.Width(), P.Height()};
  if (FSaver.Embedded()) return Work;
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
  if (!FSaver.Wayland && !FrameKnown(BTop, BLeft, BBottom, BRight) && Work.Width() > 2 * FrameRoomSide &&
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
  SDL_Window* Window = FSaver.Window;
  if (FSaver.Embedded() || !Window) return;
  if (FSaver.Wayland) {
    // A Wayland client cannot place its windows; full screen is the compositor's own state,
    // which takes the whole output with no title bar. The size is the output's from the
    // start, so that the scene is fitted to it before the compositor has answered.
    if (FullScreen) {
      const TRect Output = Primary();
      SDL_SetWindowSize(Window, std::max(1, Output.Width()), std::max(1, Output.Height()));
    }
    SDL_SetWindowFullscreen(Window, FullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  SDL_SetWindowBordered(Window, FullScreen ? SDL_FALSE : SDL_TRUE);
  SDL_SetWindowResizable(Window, FullScreen ? SDL_FALSE : SDL_TRUE);
}

void TSdlHost::SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  SDL_Window* Window = FSaver.Window;
  if (FSaver.Embedded() || !Window) return;
  FRequested = TRect{Left, Top, Left + Width, Top + Height};
  if (FSaver.Wayland && FFullScreen) {
    // The compositor sizes a full-screen window to its output.
    if (FPresenter) FPresenter->Placed();
    if (TFormEvents* Events = Form()) Events->FormResize();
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
    SDL_GetWindowPosition(Window, &CurX, &CurY);
    SDL_GetWindowSize(Window, &CurW, &CurH);
    if (CurX != Left || CurY != Top) SDL_SetWindowPosition(Window, Left, Top);
    if (CurW != std::max(1, Width) || CurH != std::max(1, Height))
      SDL_SetWindowSize(Window, std::max(1, Width), std::max(1, Height));
  } else {
    // Outer bounds: the frame, where a window manager draws one, comes off the client area.
    int BTop = 0, BLeft = 0, BBottom = 0, BRight = 0;
    SDL_GetWindowBordersSize(Window, &BTop, &BLeft, &BBottom, &BRight);
    SDL_SetWindowPosition(Window, Left + BLeft, Top + BTop);
    SDL_SetWindowSize(Window, std::max(1, Width - BLeft - BRight), std::max(1, Height - BTop - BBottom));
  }
  // A framebuffer is fetched when the first frame is drawn, once the window has its size.
  if (FPresenter) FPresenter->Placed();
  if (TFormEvents* Events = Form()) Events->FormResize();
}

void TSdlHost::SetCaption(const std::string& Caption) {
  if (FSaver.Window && !FSaver.Embedded()) SDL_SetWindowTitle(FSaver.Window, Caption.c_str());
}

void TSdlHost::ShowCursor(bool Show) {
  if (FSaver.Embedded()) return;
  FCursorHidden = !Show;
  SDL_ShowCursor(Show ? SDL_ENABLE : SDL_DISABLE);
}

void TSdlHost::SetTopmost(bool Topmost) {
  if (FSaver.Window && !FSaver.Embedded()) SDL_SetWindowAlwaysOnTop(FSaver.Window, Topmost ? SDL_TRUE : SDL_FALSE);
}

std::shared_ptr<TPixelStore> TSdlHost::FrameMemory(int32_t Width, int32_t Height) {
  Presenter();
  return FShm ? FShm->FrameMemory(Width, Height) : nullptr;
}

void TSdlHost::Draw(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) {
  if (!FPrimarySeen) {
    FrameUnseen(Bitmap, Parts, Count);
    return;
  }
  // A path that turns out unusable under the frame hands it to the next.
  for (;;) {
    TSdlPresenter* P = Presenter();
    if (!P) return;
    const TPresented Shown = P->Draw(Bitmap, X, Y, Parts, Count);
    if (!P->Usable()) continue;
    if (Shown == TPresented::Frame) OpenPendingOthers(Bitmap);
    return;
  }
}

void TSdlHost::FrameUnseen(const TBitmap32& Bitmap, const TRect* Parts, size_t Count) {
  // Once it can be seen again it gets the whole of a frame, not parts of one it never had.
  if (FPresenter) FPresenter->SendWholeNext();
  if (FOthers.Draw(Bitmap, Parts, Count)) FramePresented();
  OpenPendingOthers(Bitmap);
}

void TSdlHost::DrawOtherMonitors(const TBitmap32& Frame, const TRect* Parts, size_t Count) {
  FOthers.Draw(Frame, Parts, Count);
}

void TSdlHost::PresentedOnPrimary() {
  ++FPrimaryFrames;
  FramePresented();
}

void TSdlHost::OpenPendingOthers(const TBitmap32& Frame) {
  if (FShown != TShown::OthersPending) return;
  RebuildOthers();
  FOthers.Draw(Frame, nullptr, 0);
}

void TSdlHost::RebuildOthers() {
  if (FShown == TShown::OthersPending) FShown = TShown::All;
  FOthers.Close();
  if (FSaver.Embedded() || !FFullScreen || FShown == TShown::Not) return;
  FOthers.Open(FWatch.Monitors(), FCursorHidden);
}

void TSdlHost::PlaceWindow() {
  if (FSaver.Embedded() || FSaver.Wayland || !FSaver.Window || FRequested.Right <= FRequested.Left) return;
  const TRect Origin = Primary();
  if (FFullScreen) SDL_SetWindowPosition(FSaver.Window, FRequested.Left + Origin.Left, FRequested.Top + Origin.Top);
}

void TSdlHost::UpdateSeen() {
  if (!FSaver.Embedded() && FWatch.Poll()) {
    PlaceWindow();
    RebuildOthers();
    if (FPresenter) FPresenter->SendWholeNext();
  }
  // Each monitor's window is seen or covered on its own; frames are made while any is seen.
  FScreen.Seen();
  bool PrimarySeen = FScreen.Seen(FWatchedWindow);
  if (!FSaver.Embedded())
    PrimarySeen = PrimarySeen && !(SDL_GetWindowFlags(FSaver.Window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
  if (PrimarySeen != FPrimarySeen) {
    FPrimarySeen = PrimarySeen;
    if (PrimarySeen && FPresenter) FPresenter->SendWholeNext();
    if (!FOthers.Empty() && OnMonitorSeenChange) OnMonitorSeenChange(Primary(), PrimarySeen, FPrimaryFrames);
  }
  const bool OthersSeen = FOthers.PollSeen(OnMonitorSeenChange);
  SetSeen(PrimarySeen || OthersSeen);
}

void TSdlHost::SeenChanged(bool Seen) {
  // The whole frame goes out again once the window can be seen.
  if (Seen && FPresenter) FPresenter->SendWholeNext();
  FOthers.SendWholeNext();
}

void TSdlHost::ShowBlackAtOnce() {
  if (!FSaver.Window || FSaver.Role != TWindowRole::Saver || FSaver.Wayland || !FFullScreen ||
      FShown != TShown::Not || FPath == TPath::Renderer)
    return;
  const TRect Screen = Primary();
  SetBounds(0, 0, Screen.Width(), Screen.Height());
  const int32_t W = ClientWidth(), H = ClientHeight();
  // The frame is mostly the screen's size; an image of another size is simply made anew.
  if (!FrameMemory(W, H) || !FShm) return;
  ShowCursor(false);
  Show();
  FShm->ShowBlack(W, H);
}

void TSdlHost::Show() {
  if (!FSaver.Window || FShown != TShown::Not) return;
  if (!FSaver.Embedded()) {
    if (FSaver.Desktop()) FScreen.MakeDesktopWindow(XWindowOf(FSaver.Window));
    SDL_ShowWindow(FSaver.Window);
    if (!FSaver.Desktop()) SDL_RaiseWindow(FSaver.Window);
  }
  FShown = TShown::OthersPending;
  if (!FSaver.Wayland) {
    FWatchedWindow = XWindowOf(FSaver.Window);
    FScreen.Watch(FWatchedWindow);
  }
  // The other monitors' windows open right after the first frame is on the primary one, which
  // then comes sooner; they get that frame as soon as they are open.
  if (FramesPresented() > 0) RebuildOthers();
  if (FPath == TPath::Renderer && FPresenter) FPresenter->Placed();
}

void TSdlHost::CheckTerminate() {
  if (Closed()) return;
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

void TSdlHost::WindowEvent(const SDL_Event& Event) {
  const uint8_t What = Event.window.event;
  if (What == SDL_WINDOWEVENT_CLOSE) {
    RequestClose();
  } else if (FOthers.MonitorOf(Event.window.windowID)) {
    FOthers.WindowEvent(Event.window.windowID, What);
  } else if (What == SDL_WINDOWEVENT_SIZE_CHANGED) {
    if (TSdlPresenter* P = Presenter()) P->SizeChanged();
    Presenter();
    if (TFormEvents* Events = Form()) Events->FormResize();
  } else if (What == SDL_WINDOWEVENT_EXPOSED) {
    // The window still holds the last frame, or is black: all of it goes out again.
    if (FPresenter) FPresenter->Repaint();
  }
}

void TSdlHost::Dispatch(const SDL_Event& Event) {
  TFormEvents* Events = Form();
  if (!Events) return;
  switch (Event.type) {
    case SDL_QUIT:
      RequestClose();
      break;
    case SDL_WINDOWEVENT:
      WindowEvent(Event);
      break;
    // In a foreign window the input belongs to the window's owner.
    case SDL_MOUSEMOTION:
      if (FSaver.Embedded()) break;
      if (const TRect* Monitor = FOthers.MonitorOf(Event.motion.windowID)) {
        // In the primary window's coordinates, so that a move across monitors counts as one.
        // A Wayland client is never told where its windows are: the primary one fills its output.
        int WX = Primary().Left, WY = Primary().Top;
        if (!FSaver.Wayland) SDL_GetWindowPosition(FSaver.Window, &WX, &WY);
        Events->FormMouseMove(Event.motion.x + Monitor->Left - WX, Event.motion.y + Monitor->Top - WY);
      } else {
        Events->FormMouseMove(Event.motion.x, Event.motion.y);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (!FSaver.Embedded()) Events->FormMouseDown();
      break;
    case SDL_KEYDOWN:
      if (!FSaver.Embedded()) Events->FormKeyDown();
      break;
    default:
      break;
  }
}

bool TSdlHost::PumpMessages() {
  bool Any = false;
  SDL_Event Event;
  while (!Closed() && SDL_PollEvent(&Event)) {
    Dispatch(Event);
    Any = true;
  }
  return Any;
}

bool TSdlHost::WaitForMessage() {
  // Nothing to do until a message arrives; wake now and then to notice a signal.
  SDL_Event Event;
  if (!SDL_WaitEventTimeout(&Event, 100)) return false;
  Dispatch(Event);
  return true;
}

void TSdlHost::ShowMessage(const std::string& Text) {
  std::fprintf(stderr, "quillmere: %s\n", Text.c_str());
  // A foreign window belongs to a host that shows no boxes of ours (a locked screen, say).
  if (!FSaver.Embedded()) ShowErrorBox("Quillmere", Text);
}

}  // namespace qm
