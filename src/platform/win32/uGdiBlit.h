// Copying 32-bit pictures (rows top to bottom, 0xAARRGGBB words) to a device context with GDI.
#pragma once
#include <cstdint>

#include "gfx/uBitmap32.h"

struct HDC__;

namespace qm {

// Copies Part (in the picture's own coordinates, inside it) of a Width x Height picture
// unscaled to (X, Y) of Dc.
void BlitPart(HDC__* Dc, const uint32_t* Bits, int32_t Width, int32_t Height, const TRect& Part, int32_t X, int32_t Y);

// Copies the whole picture scaled to Width x Height at (X, Y) of Dc, each target pixel taking
// the one source pixel its position maps to.
void BlitScaled(HDC__* Dc, const TBitmap32& Picture, int32_t X, int32_t Y, int32_t Width, int32_t Height);

}  // namespace qm
