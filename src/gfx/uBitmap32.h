// TBitmap32: a 32-bit picture, one word per pixel (0xAARRGGBB, blue in the lowest byte),
// rows stored top to bottom and reached through ScanLine(y). Besides the pixels it carries
// the drawing set-up that a picture is drawn with: master alpha, stretch filter and the
// combine rule (plain copy, alpha blend, or the key-colour/master-alpha rule of objects).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qm {

// Pictures from outside are refused beyond these sizes.
constexpr int32_t MaxPictureSide = 16384;
constexpr int64_t MaxPicturePixels = int64_t(1) << 26;

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

enum class TStretchFilter : uint8_t { Nearest, Draft, Linear };

enum class TCombineMode : uint8_t {
  Opaque,  // source words replace destination words
  Blend,   // source-over with each pixel's own alpha
  Custom,  // key colour test, then master alpha (the rule objects draw with)
};

// Pixel storage whose new words are left unwritten: a buffer that is about to be filled whole
// should not cost a pass of zeros first (at 3840x2160 that is 33 MB touched for nothing).
// Callers that need zeros ask for them (TBitmap32::SetSize).
template <class T>
struct TPixelAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TPixelAllocator<U>;
  };
  TPixelAllocator() = default;
  template <class U>
  TPixelAllocator(const TPixelAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* P) noexcept {
    ::new (static_cast<void*>(P)) U;
  }
  template <class U, class... A>
  void construct(U* P, A&&... Args) {
    ::new (static_cast<void*>(P)) U(std::forward<A>(Args)...);
  }
  template <class U>
  bool operator==(const TPixelAllocator<U>&) const noexcept {
    return true;
  }
};

// Pixel memory of a fixed size that a bitmap may be lent instead of allocating its own: the
// frame the X server reads straight from, say. Rows are packed, Width words each. Owners share
// it; it is freed when the last one lets go, so a bitmap drawing into it never outlives it.
class TPixelStore {
 public:
  TPixelStore(uint32_t* Pixels, int32_t Width, int32_t Height) : FPixels(Pixels), FWidth(Width), FHeight(Height) {}
  virtual ~TPixelStore() = default;
  TPixelStore(const TPixelStore&) = delete;
  TPixelStore& operator=(const TPixelStore&) = delete;
  uint32_t* Pixels() const { return FPixels; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Called before the pixels are written: a store that another may still be reading (a
  // server sending it to the screen) waits until that is done.
  virtual void BeginWrite() {}

 private:
  uint32_t* FPixels;
  int32_t FWidth, FHeight;
};

class TBitmap32 {
 public:
  TBitmap32() = default;
  TBitmap32(int32_t Width, int32_t Height) { SetSize(Width, Height); }
  // A copy has pixels of its own, never the original's store.
  TBitmap32(const TBitmap32& Other);
  // Size, pixels and set-up of Other; this bitmap's store stays its own (see UseStore).
  TBitmap32& operator=(const TBitmap32& Other);
  // The pixels move, store and all; Other is left empty and without a store.
  TBitmap32(TBitmap32&& Other) noexcept;
  TBitmap32& operator=(TBitmap32&& Other) noexcept;
  ~TBitmap32() = default;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }

  // Resizes; the pixels become 0 when the size changes and stay when it does not.
  // Negative sizes count as 0. Sizes beyond the picture limits throw std::length_error.
  void SetSize(int32_t Width, int32_t Height);
  // Resizes a buffer that the caller writes whole before anything reads it: after a change of
  // size the pixels are undefined (no pass of zeros); the same size keeps them.
  void SetSizeForOverwrite(int32_t Width, int32_t Height);
  void Clear(uint32_t Color = 0);

  // From now on the pixels live in Store whenever the bitmap's size is the store's (a size
  // that is the store's already moves them there at once, kept); at any other size, in memory
  // of the bitmap's own. Null takes the bitmap back to its own memory, pixels kept.
  void UseStore(std::shared_ptr<TPixelStore> Store);
  // Whether the pixels are in the store now.
  bool InStore() const { return FStore && FPixels == FStore->Pixels() && !Empty(); }
  // To be called before a frame's writes into pixels that may be in a store (see
  // TPixelStore::BeginWrite); nothing for a bitmap's own memory.
  void BeginWrite() {
    if (InStore()) FStore->BeginWrite();
  }

  uint32_t* ScanLine(int32_t Y) { return FPixels + static_cast<size_t>(Y) * static_cast<size_t>(FWidth); }
  const uint32_t* ScanLine(int32_t Y) const { return FPixels + static_cast<size_t>(Y) * static_cast<size_t>(FWidth); }
  uint32_t* Bits() { return FPixels; }
  const uint32_t* Bits() const { return FPixels; }

  uint32_t Pixel(int32_t X, int32_t Y) const { return ScanLine(Y)[X]; }
  void SetPixel(int32_t X, int32_t Y, uint32_t C) { ScanLine(Y)[X] = C; }

  // Size and pixels of Source; the drawing set-up of this bitmap is kept.
  void Assign(const TBitmap32& Source);
  // Mirrors the picture left to right in place.
  void FlipHorz();

  // Drawing set-up.
  uint8_t MasterAlpha = 255;
  TStretchFilter StretchFilter = TStretchFilter::Nearest;
  TCombineMode CombineMode = TCombineMode::Opaque;
  // Custom combine: a source pixel equal to KeyColor (all 32 bits) is skipped when KeyTest.
  bool KeyTest = false;
  uint32_t KeyColor = 0;

 private:
  size_t PixelCount() const { return static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight); }
  // Points FPixels at the store when it fits the size, else at FBits sized for it (pixels
  // undefined either way).
  void Place();
  void CopySetUp(const TBitmap32& Other);

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  uint32_t* FPixels = nullptr;  // the store's memory or FBits'
  std::vector<uint32_t, TPixelAllocator<uint32_t>> FBits;
  std::shared_ptr<TPixelStore> FStore;
};

// Packs channels into a pixel word.
constexpr uint32_t Color32(uint8_t R, uint8_t G, uint8_t B, uint8_t A = 255) {
  return (uint32_t(A) << 24) | (uint32_t(R) << 16) | (uint32_t(G) << 8) | uint32_t(B);
}

}  // namespace qm
