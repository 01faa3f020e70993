// Windows BMP reader for object pictures: uncompressed 1, 4, 8, 24 and 32 bits per pixel
// (32 bits also with bit-field masks), bottom-up or top-down rows, core or info headers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx/uBitmap32.h"

namespace qm {

// Decodes a whole BMP file held in memory into Out (opaque pixels, alpha 255).
// Throws std::runtime_error with a precise message on any malformed or unsupported input;
// Out is then left unchanged. On success Out's drawing set-up is back to the defaults.
void DecodeBmp(const uint8_t* Data, size_t Size, TBitmap32& Out);

}  // namespace qm
