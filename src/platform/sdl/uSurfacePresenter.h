// Frames through SDL's framebuffer of the window: one copy a frame into it, and only the
// frame's rectangle (after a draw of parts, only the changed parts) sent to the window; the
// black around the frame goes out once.
#pragma once
#include <vector>

#include <SDL_rect.h>

#include "platform/sdl/uSdlPresenter.h"

namespace qm {

class TSurfacePresenter : public TSdlPresenter {
 public:
  TSurfacePresenter(TSaverWindow& Saver, TPresentSink& Sink);

  // False once the window has no framebuffer and a renderer is worth trying instead.
  bool Usable() override { return !FGaveUp; }
  TPresented Draw(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) override;
  void SizeChanged() override { FetchSurface(); }
  // The framebuffer still holds the last frame: all of it is sent again.
  void Repaint() override;
  void SendWholeNext() override { FSendWhole = true; }

 private:
  // The window's framebuffer, fetched again when SDL has made a new one.
  void FetchSurface();
  void DrawWhole(const TBitmap32& Bitmap, int32_t X, int32_t Y);
  void DrawParts(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count);
  // Fills the framebuffer black outside Frame (all of it for an empty Frame).
  void FillAround(const TRect& Frame);
  // Sends the window the framebuffer's Rects, or all of it when there are none.
  void Present(const SDL_Rect* Rects, size_t Count);

  TSaverWindow& FSaver;
  TPresentSink& FSink;
  SDL_Surface* FSurface = nullptr;
  int32_t FWidth = 0, FHeight = 0;
  bool FGaveUp = false;
  bool FDirect = false;          // the framebuffer's words are laid out as ours
  bool FBlackAround = false;     // a new framebuffer: the next whole draw blacks out around it
  bool FSendWhole = true;
  // The bitmap the framebuffer last received whole or in parts, where, and at what size.
  const uint32_t* FLastBits = nullptr;
  int32_t FLastX = 0, FLastY = 0, FLastW = 0, FLastH = 0;
  // The framebuffer rectangles the last draw changed.
  std::vector<TRect> FCover;
  std::vector<SDL_Rect> FRects;
};

}  // namespace qm
