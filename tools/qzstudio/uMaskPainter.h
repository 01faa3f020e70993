// Painting the water mask: every operation writes the colour of one area (0 erases) into a
// mask bitmap of the picture's size, clipped to it, and returns the rectangle that holds every
// pixel it may have changed (empty when it changed nothing), so that a caller can record the
// edit and refresh only that part. An Area outside 0..4 paints nothing. Positions beyond
// +-2^24 are clamped there (far outside any picture), which keeps the exact integer geometry
// free of overflow.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/uBitmap32.h"

namespace qzstudio {

struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

// A round brush of diameter Size (1 to 65536) at At: the pixels whose centres lie within
// Size / 2 - 1/4 (at least 1/2) of the brush centre, which is the centre of pixel At for an odd
// Size and the top-left corner of pixel At for an even one. A dab is always Size pixels across:
// 1 is one pixel, 2 a 2x2 block (At and its left and upper neighbours), 3 a plus, 4 and 5 a
// square without its corners.
qm::TRect PaintDab(qm::TBitmap32& Mask, TPoint At, int32_t Size, int Area);

// The brush dragged from A to B: every pixel a dab at some point of the segment covers (a
// capsule), so a stroke has no gaps at any slope; Size 1 gives an 8-connected line.
qm::TRect PaintLine(qm::TBitmap32& Mask, TPoint A, TPoint B, int32_t Size, int Area);

// The pixels of R (Right and Bottom exclusive); corners in any order are put in order first.
qm::TRect PaintRect(qm::TBitmap32& Mask, qm::TRect R, int Area);

// The inside of the closed polygon through Points (even-odd rule, pixel centres tested, a
// vertex standing for its pixel's centre) and its outline (PaintLine of Size 1 along every
// edge, so a clicked vertex is always painted); fewer than three points paint nothing.
qm::TRect PaintPolygon(qm::TBitmap32& Mask, const std::vector<TPoint>& Points, int Area);

// A lake in one click: the 4-connected region of Picture around Seed whose pixels differ from
// the seed pixel's colour by at most Tolerance (0..255) in each of red, green and blue.
// Picture and Mask have the same size (else nothing is painted); a seed outside paints nothing.
// Tolerance is clamped to 0..255; alpha is ignored.
qm::TRect FillSimilar(qm::TBitmap32& Mask, const qm::TBitmap32& Picture, TPoint Seed, int32_t Tolerance, int Area);

// The pixels FillSimilar would take, as one byte a pixel (1 taken) over the whole picture, row
// by row; returns their bounding box. Taken is left empty when the seed lies outside.
qm::TRect SimilarRegion(const qm::TBitmap32& Picture, TPoint Seed, int32_t Tolerance, std::vector<uint8_t>& Taken);
// Likewise every pixel of the picture within the tolerance of the seed's colour, connected to it
// or not.
qm::TRect SimilarEverywhere(const qm::TBitmap32& Picture, TPoint Seed, int32_t Tolerance, std::vector<uint8_t>& Taken);
// Paints Area over the taken pixels inside Box (Taken is one byte a pixel of the mask's size,
// else nothing is painted). With KeepOtherAreas, pixels of another area keep theirs.
qm::TRect PaintTaken(qm::TBitmap32& Mask, const std::vector<uint8_t>& Taken, const qm::TRect& Box, int Area,
                     bool KeepOtherAreas);

// The bounding box of both rectangles; an empty one counts as nothing.
qm::TRect UnionRect(const qm::TRect& A, const qm::TRect& B);
inline bool IsEmptyRect(const qm::TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

}  // namespace qzstudio
