// The JPEG decoder on arbitrary picture blocks.
#include <cstdint>
#include <stdexcept>

#include "gfx/uJpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qm::TBitmap32 out;
  try {
    qm::DecodeJpeg(Data, Size, out);
  } catch (const std::exception&) {
  }
  return 0;
}
