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

// The bands both presentations send a frame's changed parts in: per call, GDI and X each cost
// far more than per pixel, and bands 8 rows tall with gaps under 32 pixels filled need a
// quarter of the calls or fewer for a few per cent more pixels.
constexpr int32_t PresentBandHeight = 8;
constexpr int32_t PresentBandGap = 32;

// What a window is sent of a frame whose changed Parts it shows where Visible (both in the
// bitmap's coordinates): their cover in the bands above, cut to Visible, empty ones left out.
// Out is replaced.
void PresentedCover(const TRect* Parts, size_t Count, const TRect& Visible, std::vector<TRect>& Out);

}  // namespace qm
