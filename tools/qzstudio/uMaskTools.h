// Mask tools beyond the paint tools: the fill that closes small holes, selection by colour over
// the whole picture, growing, shrinking and smoothing an area's edge, and finding the specks
// that lie apart from an area's main body (they move its mirror axis, which is its top row).
//
// Where areas meet: none of these tools moves the border between two areas. They take only
// pixels of no area (or already of the area), and an area gives pixels up only where it borders
// pixels of no area; those pixels become no area. The Fill keeps its one exception: the
// connected region it takes replaces whatever was painted there, as it always has.
//
// Each returns the rectangle holding every pixel it changed (empty when none), as the paint
// tools do; Area is 1 to 4, anything else changes nothing.
#pragma once
#include <array>
#include <cstdint>

#include "gfx/uBitmap32.h"
#include "uMaskPainter.h"

namespace qzstudio {

// FillSimilar, and then every hole of the region it took smaller than HoleSize pixels is taken
// too: a hole is a piece of pixels not taken (8-connected, so a diagonal gap lets it out) that
// does not reach the picture's edge. A hole's pixels of another area keep theirs. HoleSize 0
// closes nothing.
qm::TRect FillClosingHoles(qm::TBitmap32& Mask, const qm::TBitmap32& Picture, TPoint Seed, int32_t Tolerance,
                           int32_t HoleSize, int Area);

// Every pixel of the picture within Tolerance of the seed pixel's colour (FillSimilar's test),
// connected or not, that is of no area or already Area; holes smaller than HoleSize closed as
// for the fill.
qm::TRect SelectByColour(qm::TBitmap32& Mask, const qm::TBitmap32& Picture, TPoint Seed, int32_t Tolerance,
                         int32_t HoleSize, int Area);

// Grow: every pixel of no area whose centre lies within By pixels of a pixel of Area (a round
// reach: By 1 takes the four neighbours) joins it. Shrink: every pixel of Area within By pixels
// of a pixel of no area becomes no area; the picture's edge and other areas do not count as
// outside, so water stays down to the edge and against a neighbouring area. By is 0 to 4096.
qm::TRect GrowArea(qm::TBitmap32& Mask, int Area, int32_t By);
qm::TRect ShrinkArea(qm::TBitmap32& Mask, int Area, int32_t By);

// A majority vote over the square of (2 Radius + 1) pixels around each pixel, counting only
// pixels of Area and of no area inside the picture: a pixel of no area joins Area when more
// than half of them are of Area, a pixel of Area becomes no area when fewer than half are; a
// tie keeps it. Only pixels near the edge can change; Radius is 1 to 64.
qm::TRect SmoothEdge(qm::TBitmap32& Mask, int Area, int32_t Radius);

// One area's shape as the Water tab reports it. Parts are 8-connected; the main part is the
// largest (the first found of equal ones). A speck is a part of fewer than 1 % of the main
// part's pixels, or a smaller part that lies wholly above the main part (whatever its size, it
// lifts the axis off the main part).
struct TAreaShape {
  int64_t Pixels = 0;
  int32_t Parts = 0;
  int32_t Specks = 0;
  int64_t SpeckPixels = 0;
  // The area's top row, which is its mirror axis, and the top row without its specks; -1 when
  // the area is not in the mask.
  int32_t AxisRow = -1;
  int32_t BodyAxisRow = -1;
  bool operator==(const TAreaShape&) const = default;
};
// The shapes of areas 1 to 4 (index 0 to 3), in one pass over the mask.
std::array<TAreaShape, 4> AreaShapes(const qm::TBitmap32& Mask);

// Deletes the specks of Area (they become no area).
qm::TRect RemoveSpecks(qm::TBitmap32& Mask, int Area);

}  // namespace qzstudio
