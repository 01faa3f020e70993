// Drawing into TBitmap32: blended pixels and lines for the weather, whole-picture scaling
// for the windows, bilinear resampling for scene fitting, and the stretched draw of
// object pictures with their own drawing set-up. All plain functions over row pointers.
#pragma once
#include <vector>
#include <cstdint>
#include <vector>

#include "gfx/uBitmap32.h"

namespace qm {

// Source-over of colour Color (its alpha byte ignored) with opacity Alpha onto Dst: each
// colour channel moves from its value towards Color's by Alpha/255, rounded; the alpha byte
// becomes Alpha + DstAlpha x (255 - Alpha) / 255.
inline void BlendPixel(uint32_t& Dst, uint32_t Color, uint32_t Alpha) {
  const uint32_t na = 255u - Alpha;
  const uint32_t r = (((Color >> 16) & 0xFFu) * Alpha + ((Dst >> 16) & 0xFFu) * na + 127u) / 255u;
  const uint32_t g = (((Color >> 8) & 0xFFu) * Alpha + ((Dst >> 8) & 0xFFu) * na + 127u) / 255u;
  const uint32_t b = ((Color & 0xFFu) * Alpha + (Dst & 0xFFu) * na + 127u) / 255u;
  const uint32_t a = Alpha + ((Dst >> 24) * na + 127u) / 255u;
  Dst = (a << 24) | (r << 16) | (g << 8) | b;
}

// BlendPixel at (X, Y); positions outside the bitmap are skipped.
inline void BlendPixelAt(TBitmap32& Dst, int64_t X, int64_t Y, uint32_t Color, uint32_t Alpha) {
  if (X < 0 || Y < 0 || X >= Dst.Width() || Y >= Dst.Height()) return;
  BlendPixel(Dst.ScanLine(static_cast<int32_t>(Y))[X], Color, Alpha);
}

// A one-pixel line from (X0, Y0) towards (X1, Y1), without its end point, each pixel blended
// with BlendPixel. One pixel per step along the longer axis; the other coordinate is the
// nearest to the ideal line, halves rounded up (Bresenham's pattern). Pixels outside the
// bitmap are skipped without being visited, so a long line costs no more than the picture.
void BlendLine(TBitmap32& Dst, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint32_t Color, uint32_t Alpha);

// Scales the whole of Src into the whole of Dst (Dst keeps its size), nearest neighbour,
// copying words unchanged. Nothing is allocated.
void ScaleNearest(const TBitmap32& Src, TBitmap32& Dst);
// For each of DstLen target positions, the source position (of SrcLen) ScaleNearest takes it
// from, so that a picture can be read as if scaled without being scaled.
void NearestIndices(int32_t SrcLen, int32_t DstLen, std::vector<int32_t>& Out);

// Quarter turns and the mirror image of a whole picture. Turning a W x H picture gives an
// H x W one; source pixel (x, y) goes to (H-1-y, x) turning right, (y, W-1-x) turning left and
// (W-1-x, y) flipping.
enum class TTurn : uint8_t { Left, Right, FlipHorizontal };
void TurnBitmap(TBitmap32& Bmp, TTurn Turn);
// The turn that undoes Turn.
inline TTurn InverseTurn(TTurn Turn) {
  return Turn == TTurn::Left ? TTurn::Right : Turn == TTurn::Right ? TTurn::Left : TTurn::FlipHorizontal;
}
// The turns, applied in order, that make a picture stored with Exif orientation Orientation
// upright (none for 1 and for values outside 1..8).
std::vector<TTurn> TurnsToUpright(int Orientation);

// Resamples Src to Width x Height into Dst (resized) by bilinear interpolation of all four
// channels, sampling at pixel centres with the edges clamped.
// A target of at least ResampleSplitPixels pixels is made in two bands of rows at once, on
// two threads; the pixels are the same either way.
void ResampleBilinear(const TBitmap32& Src, TBitmap32& Dst, int32_t Width, int32_t Height);
constexpr int64_t ResampleSplitPixels = int64_t(1) << 18;

// Draws SrcRect of Src stretched into DstRect of Dst (right and bottom exclusive), clipped
// to Dst, with Src's drawing set-up: StretchFilter Nearest samples the nearest source pixel;
// Draft averages the box of source pixels under each target pixel when no axis is enlarged,
// and interpolates bilinearly (the rule of ResampleBilinear, within SrcRect) when either axis
// is; Linear is drawn as Nearest. The combine rule applies to the resampled pixel, so an
// interpolated pixel is keyed out only where it equals the key. CombineMode Opaque copies,
// Blend is source-over by each pixel's alpha times MasterAlpha, Custom is the object rule
// (CombineCustom). An empty or inverted rectangle draws nothing. Nothing is allocated.
// With Mirror, Src is drawn as if flipped left to right first (SrcRect then names columns of
// the flipped picture), without being touched.
void StretchDraw(TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src, const TRect& SrcRect, bool Mirror = false);

// StretchDraw for a picture drawn at one size frame after frame (an object): the resampled
// pixels are kept and only combined into Dst, and worked out again only when the picture's
// pixels, the part drawn, the size or the mirroring change. The picture is compared with a
// copy of itself, so a picture changed in place (a GIF's next frame) is never missed. Draws
// exactly what StretchDraw draws; draws that do not resample go straight to it.
class TStretchCache {
 public:
  void Draw(TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src, const TRect& SrcRect, bool Mirror = false);

 private:
  std::vector<uint32_t> FSource;
  int32_t FSrcWidth = 0, FSrcHeight = 0;
  TRect FSrcRect{};
  int64_t FWidth = 0, FHeight = 0;
  bool FMirror = false;
  bool FValid = false;
  TBitmap32 FScaled;
};

// The object rule: with KeyTest a source equal to Key (all 32 bits) leaves Dst alone;
// otherwise each colour channel becomes (F x M + B x (255 - M)) div 255 and Dst's alpha M.
inline void CombineCustom(uint32_t F, uint32_t& B, uint32_t M, bool KeyTest, uint32_t Key) {
  if (KeyTest && F == Key) return;
  const uint32_t nm = 255u - M;
  const uint32_t r = (((F >> 16) & 0xFFu) * M + ((B >> 16) & 0xFFu) * nm) / 255u;
  const uint32_t g = (((F >> 8) & 0xFFu) * M + ((B >> 8) & 0xFFu) * nm) / 255u;
  const uint32_t b = ((F & 0xFFu) * M + (B & 0xFFu) * nm) / 255u;
  B = (M << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace qm
