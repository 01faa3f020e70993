/*
 * Snow overlay: Reset scatters Count flakes over the bitmap, and Step moves each flake by the
 * elapsed time scaled by the speed table and UserSpeed, now and then changes its size, wraps it,
 * and then draws every flake. WeatherAlpha is the opacity rule that the rain uses too.
 */
#include "render/uSnow.h"

#include "base/uMath.h"
#include "base/uRandom.h"
#include "gfx/uDraw.h"
#include "project/uCommonConst.h"

namespace qm {

namespace {
constexpr uint32_t White = 0x00FFFFFFu;
}

uint32_t WeatherAlpha(int32_t Base, int32_t Opacity) {
  // Base 160 at Opacity 7 gives 112; Base 240 at Opacity 10 gives 240.
  const int64_t v = Round(static_cast<double>(int64_t(Base) * Opacity * 10) / 100.0);
  return static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFu);
}

void TSnow::SetCount(int32_t N) { Count = N > 1000 ? 1000 : (N < 0 ? 0 : N); }

void TSnow::Reset() {
  Flakes.resize(static_cast<size_t>(Count));
  const int32_t w = Bitmap ? Bitmap->Width() : 0, h = Bitmap ? Bitmap->Height() : 0;
  for (TSnowFlake& f : Flakes) {
    f.X = Random(w);
    f.Y = Random(h);
    // Drift is -1, 0 or +1 and Step never changes it, so a flake falls straight or slants one way
    // for good.
    f.Drift = 1 - Random(3);
    f.Size = Random(3) + 2;
  }
}

void TSnow::Step() {
  if (!Bitmap) return;
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  const double v = static_cast<double>(Elapsed) / 70 * SpeedOfIndex(SpeedIndex) / 100 * UserSpeed / 100;
  for (TSnowFlake& f : Flakes) {
    f.Y = f.Y + v * f.Size;
    f.X = f.X + v * f.Drift;
    // About one step in twenty, a flake's size moves by -1, 0 or +1; the clamp below keeps it in
    // 2..4, so its fall speed and shape change together.
    if (Random(20) == 0) f.Size = f.Size + Random(3) - 1;
    // A flake leaving one side comes back up to 50 pixels beyond the other, and one that passes
    // the last row restarts up to 100 pixels above the top.
    if (f.X < 0) f.X = w + Random(50);
    if (f.X > w) f.X = -Random(50);
    f.Size = Clamp(f.Size, 2, 4);
    if (f.Y > h - 1) f.Y = -Random(100);
  }
  DrawFlakes();
}

void TSnow::DrawFlakes() {
  const int32_t k = Opacity > 10 ? 10 : Opacity;
  // The six alphas depend only on Opacity, so they are worked out once per frame rather than once
  // per pixel.
  FA2Core = WeatherAlpha(160, k);
  FA2Edge = WeatherAlpha(60, k);
  FA3Core = WeatherAlpha(200, k);
  FA3Side = WeatherAlpha(160, k);
  FA3Corner = WeatherAlpha(60, k);
  FA4 = WeatherAlpha(240, k);
  for (const TSnowFlake& f : Flakes) {
    const int64_t x = Round32(f.X), y = Round32(f.Y);
    // Size 2 reaches right and down by one; 3 one pixel all round; 4 one left/up, two right/down.
    if (Drawn && f.Size >= 2 && f.Size <= 4) {
      // Size 3 at (10, 10) adds [9, 12) x [9, 12).
      const int64_t lo = f.Size == 2 ? 0 : -1, hi = f.Size == 4 ? 3 : 2;
      Drawn->Add(x + lo, y + lo, x + hi, y + hi);
    }
    DrawFlake(x, y, f.Size);
  }
}

void TSnow::DrawFlake(int64_t X, int64_t Y, int32_t Size) {
  TBitmap32& b = *Bitmap;
  switch (Size) {
    case 2:
      BlendPixelAt(b, X, Y, White, FA2Core);
      BlendPixelAt(b, X + 1, Y, White, FA2Edge);
      BlendPixelAt(b, X, Y + 1, White, FA2Edge);
      break;
    // A 3 x 3 spot: the strongest core, softer edges and the faintest corners.
    case 3:
      BlendPixelAt(b, X, Y, White, FA3Core);
      BlendPixelAt(b, X - 1, Y, White, FA3Side);
      BlendPixelAt(b, X, Y - 1, White, FA3Side);
      BlendPixelAt(b, X + 1, Y, White, FA3Side);
      BlendPixelAt(b, X, Y + 1, White, FA3Side);
      BlendPixelAt(b, X - 1, Y - 1, White, FA3Corner);
      BlendPixelAt(b, X - 1, Y + 1, White, FA3Corner);
      BlendPixelAt(b, X + 1, Y - 1, White, FA3Corner);
      BlendPixelAt(b, X + 1, Y + 1, White, FA3Corner);
      break;
    case 4:
      // A 4 x 4 block without its corners, all pixels equally strong.
      for (int64_t dy = -1; dy <= 2; ++dy)
        for (int64_t dx = -1; dx <= 2; ++dx) {
          const bool corner = (dy == -1 || dy == 2) && (dx == -1 || dx == 2);
          if (!corner) BlendPixelAt(b, X + dx, Y + dy, White, FA4);
        }
      break;
    default:
      break;
  }
}

}  // namespace qm
