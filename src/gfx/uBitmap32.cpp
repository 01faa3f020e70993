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
// which dominates a start that fills a few of them. Huge pages are honoured where the kernel's
// transparent huge pages are set to "madvise" or "always"; the populating call needs Linux 5.14,
// and where it fails the pages come as they are written.
void MapFreshBuffer([[maybe_unused]] void* P, [[maybe_unused]] size_t Bytes) {
#ifdef __linux__
  constexpr uintptr_t Large = uintptr_t(2) << 20;
  constexpr uintptr_t Page = 4096;
  const uintptr_t Begin = reinterpret_cast<uintptr_t>(P), End = Begin + Bytes;
  if (Bytes >= 2 * Large) {
    const uintptr_t b = (Begin + Large - 1) & ~(Large - 1);
    const uintptr_t e = End & ~(Large - 1);
    if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
  }
#ifdef MADV_POPULATE_WRITE
  if (Bytes >= 16 * Page) {
    const uintptr_t b = (Begin + Page - 1) & ~(Page - 1);
    const uintptr_t e = End & ~(Page - 1);
    if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
  }
#endif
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

TBitmap32::TBitmap32(const TBitmap32& Other) {
  CopySetUp(Other);
  Assign(Other);
}

TBitmap32& TBitmap32::operator=(const TBitmap32& Other) {
  if (&Other == this) return *this;
  CopySetUp(Other);
  Assign(Other);
  return *this;
}

TBitmap32::TBitmap32(TBitmap32&& Other) noexcept
    : FWidth(Other.FWidth), FHeight(Other.FHeight), FPixels(Other.FPixels), FBits(std::move(Other.FBits)),
      FStore(std::move(Other.FStore)) {
  CopySetUp(Other);
  Other.FWidth = Other.FHeight = 0;
  Other.FPixels = nullptr;
  Other.FBits.clear();
  Other.FStore.reset();
}

TBitmap32& TBitmap32::operator=(TBitmap32&& Other) noexcept {
  if (&Other == this) return *this;
  CopySetUp(Other);
  FWidth = Other.FWidth;
  FHeight = Other.FHeight;
  FPixels = Other.FPixels;
  // The vector's buffer moves with it, so FPixels stays valid where it pointed into it.
  FBits = std::move(Other.FBits);
  FStore = std::move(Other.FStore);
  Other.FWidth = Other.FHeight = 0;
  Other.FPixels = nullptr;
  Other.FBits.clear();
  Other.FStore.reset();
  return *this;
}

void TBitmap32::CopySetUp(const TBitmap32& Other) {
  MasterAlpha = Other.MasterAlpha;
  StretchFilter = Other.StretchFilter;
  CombineMode = Other.CombineMode;
  KeyTest = Other.KeyTest;
  KeyColor = Other.KeyColor;
}

void TBitmap32::Place() {
  const size_t Count = PixelCount();
  if (FStore && Count > 0 && FStore->Width() == FWidth && FStore->Height() == FHeight) {
    decltype(FBits)().swap(FBits);
    FPixels = FStore->Pixels();
    return;
  }
  // Emptied first, so that a reallocation copies no old pixels either.
  FBits.clear();
  FBits.resize(Count);
  MapFreshBuffer(FBits.data(), Count * sizeof(uint32_t));
  FPixels = FBits.data();
}

void TBitmap32::SetSize(int32_t Width, int32_t Height) {
  CheckSize(Width, Height);
  if (Width == FWidth && Height == FHeight) return;
  SetSizeForOverwrite(Width, Height);
  std::fill(FPixels, FPixels + PixelCount(), 0u);
}

void TBitmap32::SetSizeForOverwrite(int32_t Width, int32_t Height) {
  CheckSize(Width, Height);
  if (Width == FWidth && Height == FHeight) return;
  FWidth = Width;
  FHeight = Height;
  Place();
}

void TBitmap32::UseStore(std::shared_ptr<TPixelStore> Store) {
  if (Store == FStore) return;
  // The old store stays alive until its pixels have been copied out.
  const std::shared_ptr<TPixelStore> Old = std::move(FStore);
  FStore = std::move(Store);
  const uint32_t* Was = FPixels;
  const size_t Count = PixelCount();
  if (Count == 0) return;
  if (FStore && FStore->Width() == FWidth && FStore->Height() == FHeight) {
    if (FStore->Pixels() != Was) std::memcpy(FStore->Pixels(), Was, Count * sizeof(uint32_t));
    decltype(FBits)().swap(FBits);
    FPixels = FStore->Pixels();
  } else if (Old && Was == Old->Pixels()) {
    FBits.clear();
    FBits.resize(Count);
    std::memcpy(FBits.data(), Was, Count * sizeof(uint32_t));
    FPixels = FBits.data();
  }
}

void TBitmap32::Clear(uint32_t Color) { std::fill(FPixels, FPixels + PixelCount(), Color); }

void TBitmap32::Assign(const TBitmap32& Source) {
  if (&Source == this) return;
  SetSizeForOverwrite(Source.FWidth, Source.FHeight);
  if (PixelCount() > 0 && FPixels != Source.FPixels)
    std::memcpy(FPixels, Source.FPixels, PixelCount() * sizeof(uint32_t));
}

void TBitmap32::FlipHorz() {
  for (int32_t y = 0; y < FHeight; ++y) {
    uint32_t* row = ScanLine(y);
    std::reverse(row, row + FWidth);
  }
}

}  // namespace qm
