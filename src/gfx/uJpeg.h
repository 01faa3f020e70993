// JPEG pictures of project files, through libjpeg-turbo.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/uBitmap32.h"

namespace qm {

// Decodes a complete JPEG file (baseline or progressive) at full size into Out, pixels
// 0x00RRGGBB. The picture limits are checked from the header before any pixel memory is
// taken. Throws std::runtime_error with a precise reason; Out is then left empty.
void DecodeJpeg(const uint8_t* Data, size_t Size, TBitmap32& Out);

// The same at a reduced size: the decoder's own scaling by 1/2, 1/4 or 1/8 (each side
// rounded up), the smallest of them whose sides are still at least MinWidth x MinHeight; full
// size when none is. A large photo wanted smaller is so decoded in a fraction of the time and
// memory, each output pixel standing for the block of pixels under it.
void DecodeJpeg(const uint8_t* Data, size_t Size, TBitmap32& Out, int32_t MinWidth, int32_t MinHeight);

// The orientation a camera recorded in the JPEG's Exif block (1 to 8, as Exif numbers them:
// 1 upright, 3 upside down, 6 to be turned a quarter right, 8 a quarter left, 2, 4, 5 and 7
// the same mirrored); 1 where the file has none or it cannot be read.
int JpegOrientation(const uint8_t* Data, size_t Size);

// Encodes the colour channels of Bmp (alpha ignored) at Quality 1..100. Throws on failure.
std::vector<uint8_t> EncodeJpeg(const TBitmap32& Bmp, int Quality);

}  // namespace qm
