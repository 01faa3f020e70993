// The rectangles drawn into a bitmap since it was last restored, so that restoring it costs
// only what was drawn. Room is taken once; a list that runs out of room, or whose area
// grows past the picture's, asks for the whole picture to be restored instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/uBitmap32.h"

namespace qm {

class TRectList {
 public:
  // Room for N rectangles inside a Width x Height picture; the list becomes empty.
  void Reserve(size_t N, int32_t Width, int32_t Height) {
    FRects.resize(N);
    FWidth = Width;
    FHeight = Height;
    Clear();
  }
  void Clear() {
    FCount = 0;
    FArea = 0;
    FOverflow = false;
  }
  // Adds [X0, X1) x [Y0, Y1) cut to the picture; an empty rectangle adds nothing.
  void Add(int64_t X0, int64_t Y0, int64_t X1, int64_t Y1) {
    if (X0 < 0) X0 = 0;
    if (Y0 < 0) Y0 = 0;
    if (X1 > FWidth) X1 = FWidth;
    if (Y1 > FHeight) Y1 = FHeight;
    if (X1 <= X0 || Y1 <= Y0 || FOverflow) return;
    FArea += (X1 - X0) * (Y1 - Y0);
    if (FCount == FRects.size() || FArea > int64_t(FWidth) * FHeight) {
      FOverflow = true;
      return;
    }
    FRects[FCount++] = TRect{static_cast<int32_t>(X0), static_cast<int32_t>(Y0), static_cast<int32_t>(X1),
                             static_cast<int32_t>(Y1)};
  }
  // Moves the bottom of the last K rectangles down by one row.
  void GrowLast(size_t K) {
    if (FOverflow || K > FCount) return;
    for (size_t i = FCount - K; i < FCount; ++i) {
      TRect& r = FRects[i];
      if (r.Bottom >= FHeight) continue;
      ++r.Bottom;
      FArea += r.Right - r.Left;
    }
    if (FArea > int64_t(FWidth) * FHeight) FOverflow = true;
  }
  // True when the list no longer tells everything that was drawn.
  bool Overflow() const { return FOverflow; }
  size_t Count() const { return FCount; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  const TRect& operator[](size_t I) const { return FRects[I]; }
  const TRect* Data() const { return FRects.data(); }

 private:
  std::vector<TRect> FRects;
  size_t FCount = 0;
  int64_t FArea = 0;
  int32_t FWidth = 0, FHeight = 0;
  bool FOverflow = false;
};

}  // namespace qm
