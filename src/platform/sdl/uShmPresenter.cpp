#include "platform/sdl/uShmPresenter.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl/uShmImage.h"
#include "platform/sdl/uX11Screen.h"
#include "render/uRectCover.h"

namespace qm {

TShmPresenter::~TShmPresenter() {
  for (const std::weak_ptr<TShmImage>& Made : FMade)
    if (const std::shared_ptr<TShmImage> Image = Made.lock()) Image->Detach();
  FImage.reset();
  if (FGc && FDisplay) XFreeGC(FDisplay, FGc);
}

bool TShmPresenter::Usable() {
  if (FState != TState::Untried) return FState == TState::Ready;
  FState = TState::Off;
  // A foreign window is drawn as its owner allows; Wayland has no X window.
  FDisplay = !FSaver.Embedded() && !FSaver.Wayland ? XDisplayOf(FSaver.Window) : nullptr;
  FXWindow = FDisplay ? XWindowOf(FSaver.Window) : 0;
  if (!FDisplay || FXWindow == 0 || XConnectionLost() || !TShmImage::Supported(FDisplay)) return false;
  XGCValues Values{};
  Values.foreground = 0;  // black in the only layout shared images take
  Values.graphics_exposures = False;
  FGc = XCreateGC(FDisplay, static_cast<::Window>(FXWindow), GCForeground | GCGraphicsExposures, &Values);
  if (FGc) FState = TState::Ready;
  return FGc != nullptr;
}

bool TShmPresenter::ImageFor(int32_t Width, int32_t Height) {
  if (!Usable() || Width <= 0 || Height <= 0) return false;
  if (FImage && FImage->Width() == Width && FImage->Height() == Height) return true;
  std::shared_ptr<TShmImage> Image = TShmImage::Create(FDisplay, FXWindow, Width, Height);
  if (!Image) {
    // SDL's framebuffer from now on; it has been shown nothing yet.
    FState = TState::Off;
    FImage.reset();
    return false;
  }
  // A bitmap may still hold the image it replaces, which then goes when it lets go.
  FMade.erase(std::remove_if(FMade.begin(), FMade.end(), [](const auto& M) { return M.expired(); }), FMade.end());
  FMade.push_back(Image);
  FImage = std::move(Image);
  FShown = false;
  FBits = nullptr;
  return true;
}

std::shared_ptr<TPixelStore> TShmPresenter::FrameMemory(int32_t Width, int32_t Height) {
  if (!ImageFor(Width, Height)) return nullptr;
  return FImage;
}

void TShmPresenter::FillAround(const TRect& Frame) {
  TRect Around[4];
  RectsAround(Frame, FWinW, FWinH, Around);
  for (const TRect& R : Around)
    if (R.Width() > 0 && R.Height() > 0)
      XFillRectangle(FDisplay, static_cast<::Window>(FXWindow), FGc, R.Left, R.Top, static_cast<unsigned>(R.Width()),
                     static_cast<unsigned>(R.Height()));
}

TPresented TShmPresenter::Draw(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) {
  if (!Usable()) return TPresented::Nothing;
  // The frame composed in the image itself needs no copy; any other goes into it first.
  const bool Lent = FImage && Bitmap.Bits() == FImage->Pixels() && Bitmap.Width() == FImage->Width() &&
                    Bitmap.Height() == FImage->Height() && !Bitmap.Empty();
  if (!Lent && !ImageFor(Bitmap.Width(), Bitmap.Height()) && !Bitmap.Empty()) return TPresented::Nothing;
  const int32_t WinW = FSaver.Width(), WinH = FSaver.Height();
  if (Bitmap.Empty()) {
    // Nothing to show: a black window.
    FWinW = WinW;
    FWinH = WinH;
    FillAround(TRect{});
    XSync(FDisplay, False);
    FShown = false;
    FSink.PresentedOnPrimary();
    return TPresented::Nothing;
  }
  // Black goes around a frame only where the window has shown none there yet.
  const bool Surround = !FShown || FSendWhole || FX != X || FY != Y || FWinW != WinW || FWinH != WinH;
  const bool Whole = Surround || !Parts || FBits != Bitmap.Bits();
  FWinW = WinW;
  FWinH = WinH;
  // The visible part of the bitmap, in its own coordinates.
  const TRect Visible{std::max(0, -X), std::max(0, -Y), std::min(Bitmap.Width(), WinW - X),
                      std::min(Bitmap.Height(), WinH - Y)};
  uint32_t* Image = FImage->Pixels();
  const size_t Width = static_cast<size_t>(Bitmap.Width());
  FImage->BeginWrite();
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
  FSink.DrawOtherMonitors(Bitmap, Whole ? nullptr : Parts, Whole ? 0 : Count);
  if (Visible.Right > Visible.Left && Visible.Bottom > Visible.Top) {
    if (Whole) {
      if (Surround) FillAround(TRect{Visible.Left + X, Visible.Top + Y, Visible.Right + X, Visible.Bottom + Y});
      if (FSendNextWhole) FImage->Send(FXWindow, FGc, Visible, X, Y);
      else FImage->Put(FXWindow, FGc, Visible, X, Y);
      FSendNextWhole = false;
    } else {
      // Only the changed parts, as bands of the image (which holds the previous frame between
      // them), go to the server.
      PresentedCover(Parts, Count, Visible, FCover);
      for (const TRect& R : FCover) FImage->Put(FXWindow, FGc, R, X, Y);
    }
  } else {
    FillAround(TRect{});
  }
  // The server has read the image before the next frame is written into it.
  XSync(FDisplay, False);
  FShown = true;
  FBits = Bitmap.Bits();
  FX = X;
  FY = Y;
  FSendWhole = false;
  FSink.PresentedOnPrimary();
  return TPresented::Frame;
}

void TShmPresenter::Repaint() {
  // Nothing was ever shown through an image not yet tried.
  if (FState != TState::Ready) return;
  FWinW = FSaver.Width();
  FWinH = FSaver.Height();
  const bool Put = FImage && FShown;
  const TRect Visible = Put ? TRect{std::max(0, -FX), std::max(0, -FY), std::min(FImage->Width(), FWinW - FX),
                                    std::min(FImage->Height(), FWinH - FY)}
                            : TRect{};
  if (Visible.Right > Visible.Left && Visible.Bottom > Visible.Top) {
    FillAround(TRect{Visible.Left + FX, Visible.Top + FY, Visible.Right + FX, Visible.Bottom + FY});
    FImage->Put(FXWindow, FGc, Visible, FX, FY);
  } else {
    FillAround(TRect{});
  }
  // Only an image put must have been read before the next frame is written into it. A window
  // merely filled black is left to the server, which fills it while the first frame is made.
  if (Put) {
    XSync(FDisplay, False);
    return;
  }
  XFlush(FDisplay);
  // The first frame is written into the image next, whole; its pages are mapped now, beside
  // the server's fill, and only now, once the start's larger buffers are gone.
  if (FImage) FImage->Prefault();
}

void TShmPresenter::ShowBlack(int32_t W, int32_t H) {
  if (FState != TState::Ready || !FImage) return;
  FWinW = W;
  FWinH = H;
  if (static_cast<int64_t>(W) * H >= FSendFirstFrameFrom) {
    FillAround(TRect{});
    FSendNextWhole = true;
  } else {
    // The image is still all zeros, which is black.
    FImage->Put(FXWindow, FGc, TRect{0, 0, W, H}, 0, 0);
    // Not waited for: the frame's writes into the image wait for it (BeginWrite).
    FImage->MarkBeingRead();
  }
  XFlush(FDisplay);
  // The first frame is written into the image whole: its pages are mapped into this process
  // beside the scene's start rather than one fault at a time under the first frame's copy.
  // That frame makes them all anyway, so this costs no memory.
  FImage->PrefaultBeside();
}

}  // namespace qm
