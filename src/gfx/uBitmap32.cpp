#include "gfx/uBitmap32.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "gfx/uLargePages.h"

namespace qm {

// A full-screen buffer's first touch costs a page fault per 4 KB page (8,100 at 3840x2160),
// which dominates a start that fills a few of them. Honoured where the kernel's transparent
// huge pages are set to "madvise" or "always".
void AdviseLargePages([[maybe_unused]] void* P, [[maybe_unused]] size_t Bytes) {
#ifdef __linux__
  constexpr uintptr_t Large = uintptr_t(2) << 20;
  if (Bytes < 2 * Large) return;
  const uintptr_t b = (reinterpret_cast<uintptr_t>(P) + Large - 1) & ~(Large - 1);
  const uintptr_t e = (reinterpret_cast<uintptr_t>(P) + Bytes) & ~(Large - 1);
  if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
#endif
}

namespace {

// Clamps negative sizes to 0 and refuses sizes beyond the picture limits.
void CheckSize(int32_t& Width, int32_t& Height) {
  if (Width < 0) Width = 0;
  if (Height < 0) Height = 0;
  if (Width > MaxPictureSide || Height > MaxPictureSide ||
      static_cast<int64_t>(Width) * Height > MaxPicturePixels)
    throw std::length_error("picture too large");
}

}  // namespace

void TBitmap32::SetSize(int32_t Width, int32_t Height) {
  CheckSize(Width, Height);
  // A picture moved from keeps its sizes but not its pixels.
  if (Width == FWidth && Height == FHeight && FBits.size() == static_cast<size_t>(Width) * static_cast<size_t>(Height))
    return;
  SetSizeForOverwrite(Width, Height);
  std::fill(FBits.begin(), FBits.end(), 0u);
}

void TBitmap32::SetSizeForOverwrite(int32_t Width, int32_t Height) {
  CheckSize(Width, Height);
  // A picture moved from keeps its sizes but not its pixels.
  if (Width == FWidth && Height == FHeight && FBits.size() == static_cast<size_t>(Width) * static_cast<size_t>(Height))
    return;
  FWidth = Width;
  FHeight = Height;
  // Emptied first, so that a reallocation copies no old pixels either.
  FBits.clear();
  FBits.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  AdviseLargePages(FBits.data(), FBits.size() * sizeof(uint32_t));
}

void TBitmap32::Clear(uint32_t Color) { std::fill(FBits.begin(), FBits.end(), Color); }

void TBitmap32::Assign(const TBitmap32& Source) {
  if (&Source == this) return;
  SetSizeForOverwrite(Source.FWidth, Source.FHeight);
  if (!FBits.empty()) std::memcpy(FBits.data(), Source.FBits.data(), FBits.size() * sizeof(uint32_t));
}

void TBitmap32::FlipHorz() {
  for (int32_t y = 0; y < FHeight; ++y) {
    uint32_t* row = ScanLine(y);
    std::reverse(row, row + FWidth);
  }
}

}  // namespace qm
