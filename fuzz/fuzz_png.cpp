// Feeds arbitrary bytes to the PNG reader; it must either decode within the picture limits
// or throw, never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "gfx/uPng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qm::TBitmap32 pic;
  try {
    qm::DecodePng(Data, Size, "fuzz.png", pic);
  } catch (const std::exception&) {
    return 0;
  }
  if (pic.Empty() || pic.Width() > qm::MaxPictureSide || pic.Height() > qm::MaxPictureSide) __builtin_trap();
  return 0;
}
