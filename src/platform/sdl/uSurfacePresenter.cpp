#include "platform/sdl/uSurfacePresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "render/uRectCover.h"

namespace qm {

TSurfacePresenter::TSurfacePresenter(TSaverWindow& Saver, TPresentSink& Sink) : FSaver(Saver), FSink(Sink) {
  FRects.reserve(256);
}

void TSurfacePresenter::FetchSurface() {
  // SDL drops the framebuffer on any change of size or full-screen state and hands out a
  // new one; asking is cheap while the old one is still valid.
  if (FSurface && SDL_GetWindowSurface(FSaver.Window) == FSurface) return;
  FSurface = nullptr;
  FWidth = FHeight = 0;
  if (FSaver.Width() <= 0 || FSaver.Height() <= 0) return;
  FSurface = SDL_GetWindowSurface(FSaver.Window);
  if (!FSurface) {
    // A video driver without a framebuffer of its own still has renderers; once neither
    // worked, trying again every frame would only cost time.
    if (FSaver.Embedded() || FSaver.Failed) FSaver.Fail(SDL_GetError());
    else FGaveUp = true;
    return;
  }
  // Only the surround of the first frame drawn into it is filled black (DrawWhole); the
  // frame's own rectangle would be written twice.
  FBlackAround = true;
  FWidth = FSurface->w;
  FHeight = FSurface->h;
  FSendWhole = true;  // the black around the frame goes out once
  FDirect = SameLayout(FSurface);
}

TPresented TSurfacePresenter::Draw(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) {
  // A foreign window may have been resized by its owner, and the framebuffer may be new.
  FetchSurface();
  if (!FSurface) return TPresented::Nothing;
  // Only a framebuffer that still holds this bitmap's previous draw can take parts of it.
  if (Parts && FDirect && !FSendWhole && FLastBits == Bitmap.Bits() && FLastX == X && FLastY == Y &&
      FLastW == Bitmap.Width() && FLastH == Bitmap.Height())
    DrawParts(Bitmap, X, Y, Parts, Count);
  else
    DrawWhole(Bitmap, X, Y);
  return TPresented::Frame;
}

void TSurfacePresenter::DrawWhole(const TBitmap32& Bitmap, int32_t X, int32_t Y) {
  const int32_t X0 = std::max(0, X), Y0 = std::max(0, Y);
  const int32_t X1 = std::min(FWidth, X + Bitmap.Width());
  const int32_t Y1 = std::min(FHeight, Y + Bitmap.Height());
  const SDL_Rect Rect{X0, Y0, X1 - X0, Y1 - Y0};
  const bool Any = X1 > X0 && Y1 > Y0;
  const uint32_t* Source = Any ? Bitmap.ScanLine(Y0 - Y) + (X0 - X) : nullptr;
  FSink.DrawOtherMonitors(Bitmap, nullptr, 0);
  if (FBlackAround) {
    FillAround(Any ? TRect{X0, Y0, X1, Y1} : TRect{});
    FBlackAround = false;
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
  FLastBits = FDirect ? Bitmap.Bits() : nullptr;
  FLastX = X;
  FLastY = Y;
  FLastW = Bitmap.Width();
  FLastH = Bitmap.Height();
  // Only the frame's rectangle changes; the black around it was sent once.
  if (FSendWhole || !Any) Present(nullptr, 0);
  else Present(&Rect, 1);
}

void TSurfacePresenter::DrawParts(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) {
  // The visible part of the bitmap, in its own coordinates.
  const int32_t VX0 = std::max(0, -X), VY0 = std::max(0, -Y);
  const int32_t VX1 = std::min(Bitmap.Width(), FWidth - X), VY1 = std::min(Bitmap.Height(), FHeight - Y);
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
  FRects.clear();
  for (const TRect& R : FCover) FRects.push_back(SDL_Rect{R.Left + X, R.Top + Y, R.Width(), R.Height()});
  FSink.DrawOtherMonitors(Bitmap, Parts, Count);
  // No parts changed: nothing to send.
  if (!FRects.empty()) Present(FRects.data(), FRects.size());
  else FSink.PresentedOnPrimary();
}

void TSurfacePresenter::FillAround(const TRect& Frame) {
  if (Frame.Right <= Frame.Left || Frame.Bottom <= Frame.Top) {
    SDL_FillRect(FSurface, nullptr, 0);
    return;
  }
  TRect Around[4];
  RectsAround(Frame, FWidth, FHeight, Around);
  for (const TRect& R : Around) {
    const SDL_Rect Fill{R.Left, R.Top, R.Width(), R.Height()};
    if (Fill.w > 0 && Fill.h > 0) SDL_FillRect(FSurface, &Fill, 0);
  }
}

void TSurfacePresenter::Present(const SDL_Rect* Rects, size_t Count) {
  const int Sent = Rects ? SDL_UpdateWindowSurfaceRects(FSaver.Window, Rects, static_cast<int>(Count))
                         : SDL_UpdateWindowSurface(FSaver.Window);
  if (Sent != 0) FSaver.Fail(SDL_GetError());
  FSendWhole = false;
  FSink.PresentedOnPrimary();
}

void TSurfacePresenter::Repaint() {
  if (!FSurface) return;
  // One that has had no frame yet is black.
  if (FBlackAround) {
    SDL_FillRect(FSurface, nullptr, 0);
    FBlackAround = false;
  }
  SDL_UpdateWindowSurface(FSaver.Window);
}

}  // namespace qm
