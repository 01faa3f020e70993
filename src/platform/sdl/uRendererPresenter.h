// Frames through an SDL renderer: a streaming texture of the window's size takes each frame,
// which the renderer then copies to the window. The path where SDL_RENDER_DRIVER names a
// renderer, under SDL's Wayland driver (which has no framebuffer of its own), and where the
// window's framebuffer cannot be had.
#pragma once
#include "platform/sdl/uSdlPresenter.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace qm {

class TRendererPresenter : public TSdlPresenter {
 public:
  // A presenter over Renderer, made for the saver's window; null when none can be made
  // (which has then been said).
  static std::unique_ptr<TRendererPresenter> Create(TSaverWindow& Saver, TPresentSink& Sink);
  ~TRendererPresenter() override;
  TRendererPresenter(const TRendererPresenter&) = delete;
  TRendererPresenter& operator=(const TRendererPresenter&) = delete;

  bool Usable() override { return true; }
  TPresented Draw(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) override;
  void Placed() override { Resize(); }
  void SizeChanged() override { Resize(); }
  void Repaint() override { Present(); }
  // The texture at the window's size, black, made anew when the size has changed.
  void Resize();

 private:
  TRendererPresenter(TSaverWindow& Saver, TPresentSink& Sink, SDL_Renderer* Renderer)
      : FSaver(Saver), FSink(Sink), FRenderer(Renderer) {}
  void Present();

  TSaverWindow& FSaver;
  TPresentSink& FSink;
  SDL_Renderer* FRenderer;
  SDL_Texture* FTexture = nullptr;
  int32_t FWidth = 0, FHeight = 0;
};

}  // namespace qm
