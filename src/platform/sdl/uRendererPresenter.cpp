#include "platform/sdl/uRendererPresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace qm {

std::unique_ptr<TRendererPresenter> TRendererPresenter::Create(TSaverWindow& Saver, TPresentSink& Sink) {
  // No vsync: the saver paces itself.
  SDL_Renderer* Renderer = SDL_CreateRenderer(Saver.Window, -1, 0);
  if (!Renderer) {
    Saver.Fail(SDL_GetError());
    return nullptr;
  }
  return std::unique_ptr<TRendererPresenter>(new TRendererPresenter(Saver, Sink, Renderer));
}

TRendererPresenter::~TRendererPresenter() {
  if (FTexture) SDL_DestroyTexture(FTexture);
  SDL_DestroyRenderer(FRenderer);
}

void TRendererPresenter::Resize() {
  const int32_t W = FSaver.Width(), H = FSaver.Height();
  if (W == FWidth && H == FHeight && FTexture) return;
  if (FTexture) SDL_DestroyTexture(FTexture);
  FTexture = nullptr;
  FWidth = FHeight = 0;
  if (W <= 0 || H <= 0) return;
  // Frame words are ARGB8888. Where the window is XRGB8888 (RGB888) the texture takes that
  // name for the same layout, so that copying it to the window is a plain copy rather
  // than a per-pixel conversion that drops the alpha byte.
  // A Wayland compositor takes a window's alpha as its own: frames must go out opaque.
  const Uint32 Format = FSaver.Wayland || SDL_GetWindowPixelFormat(FSaver.Window) == SDL_PIXELFORMAT_RGB888
                            ? SDL_PIXELFORMAT_RGB888
                            : SDL_PIXELFORMAT_ARGB8888;
  FTexture = SDL_CreateTexture(FRenderer, Format, SDL_TEXTUREACCESS_STREAMING, W, H);
  if (!FTexture) {
    FSaver.Fail(SDL_GetError());
    return;
  }
  // Frames are opaque whatever their top byte holds; blending would cost a pass per pixel.
  SDL_SetTextureBlendMode(FTexture, SDL_BLENDMODE_NONE);
  FWidth = W;
  FHeight = H;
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

TPresented TRendererPresenter::Draw(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect*, size_t) {
  // A foreign window may have been resized by its owner.
  if (FSaver.Embedded()) Resize();
  if (!FTexture) return TPresented::Nothing;
  const int32_t X0 = std::max(0, X), Y0 = std::max(0, Y);
  const int32_t X1 = std::min(FWidth, X + Bitmap.Width());
  const int32_t Y1 = std::min(FHeight, Y + Bitmap.Height());
  FSink.DrawOtherMonitors(Bitmap, nullptr, 0);
  // Pixels go up as they are: the bitmap's words are the texture's layout. The texture
  // takes the whole frame each time, so parts are not worth the bookkeeping here.
  if (X1 > X0 && Y1 > Y0) {
    const SDL_Rect Rect{X0, Y0, X1 - X0, Y1 - Y0};
    SDL_UpdateTexture(FTexture, &Rect, Bitmap.ScanLine(Y0 - Y) + (X0 - X), Bitmap.Width() * 4);
  }
  Present();
  return TPresented::Frame;
}

void TRendererPresenter::Present() {
  if (!FTexture) return;
  if (SDL_RenderCopy(FRenderer, FTexture, nullptr, nullptr) != 0) FSaver.Fail(SDL_GetError());
  SDL_RenderPresent(FRenderer);
  FSink.PresentedOnPrimary();
}

}  // namespace qm
