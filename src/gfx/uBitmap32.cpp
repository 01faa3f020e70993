#include "gfx/uBitmap32.h"

#include <algorithm>
#include <stdexcept>

namespace qm {

void TBitmap32::SetSize(int32_t Width, int32_t Height) {
  if (Width < 0) Width = 0;
  if (Height < 0) Height = 0;
  if (Width > MaxPictureSide || Height > MaxPictureSide ||
      static_cast<int64_t>(Width) * Height > MaxPicturePixels)
    throw std::length_error("picture too large");
  if (Width == FWidth && Height == FHeight) return;
  FWidth = Width;
  FHeight = Height;
  FBits.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height), 0u);
}

void TBitmap32::Clear(uint32_t Color) { std::fill(FBits.begin(), FBits.end(), Color); }

void TBitmap32::Assign(const TBitmap32& Source) {
  if (&Source == this) return;
  FWidth = Source.FWidth;
  FHeight = Source.FHeight;
  FBits = Source.FBits;
}

void TBitmap32::FlipHorz() {
  for (int32_t y = 0; y < FHeight; ++y) {
    uint32_t* row = ScanLine(y);
    std::reverse(row, row + FWidth);
  }
}

}  // namespace qm
