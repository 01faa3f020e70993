// Fewer, larger rectangles over a frame's changed parts, for a presentation that pays for
// every call more than for every pixel (GDI under Windows: a frame of the demo lists over a
// thousand parts, most of them one row of water or one snowflake).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/uBitmap32.h"

namespace qm {

// Covers every pixel of Parts with rectangles that do not overlap. The rows are cut into
// bands BandHeight rows tall; in a band, parts whose columns overlap or lie less than Gap
// pixels apart become one rectangle, as tall as those parts reach inside the band; a
// rectangle that continues one of the band above, with the same columns and no row between
// them, lengthens it. Out is replaced. Empty parts are ignored.
void CoverRects(const TRect* Parts, size_t Count, int32_t BandHeight, int32_t Gap, std::vector<TRect>& Out);

}  // namespace qm
