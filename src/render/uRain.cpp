/*
 * Rain overlay motion and drawing: Reset scatters Count drops over the bitmap, and each Step moves
 * every drop by the elapsed time scaled by the speed table and UserSpeed, wraps the drops that
 * left, and draws them all. Each drop becomes two blended gray segments, and its bounding box goes
 * into Drawn before it is drawn.
 */
#include "render/uRain.h"

#include <algorithm>

#include "base/uMath.h"
#include "base/uRandom.h"
#include "gfx/uDraw.h"
#include "project/uCommonConst.h"
#include "render/uSnow.h"

namespace qm {

void TRain::SetCount(int32_t N) { Count = N > 1000 ? 1000 : (N < 0 ? 0 : N); }

void TRain::Reset() {
  Drops.resize(static_cast<size_t>(Count));
  const int32_t w = Bitmap ? Bitmap->Width() : 0, h = Bitmap ? Bitmap->Height() : 0;
  for (TRainDrop& d : Drops) {
    d.X = Random(w);
    d.Y = Random(h);
    d.Size = Random(3) + 2;
    d.LengthFactor = Random(4) + 1;
  }
}

void TRain::Step() {
  if (!Bitmap) return;
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  // With Elapsed 50, SpeedOfIndex giving 100 and UserSpeed 100, v is 1 and a size-3 drop falls 9
  // pixels.
  const double v = static_cast<double>(Elapsed) / 50 * SpeedOfIndex(SpeedIndex) / 100 * UserSpeed / 100;
  const double slant = CosDeg(Angle);
  for (TRainDrop& d : Drops) {
    const double oldY = d.Y;
    d.Y = d.Y + d.Size * v * 3;
    // The sideways move follows the fall actually made, so the slant stays the same at any speed.
    d.X = d.X + slant * (d.Y - oldY);
    // A drop re-enters up to 100 pixels past the opposite edge (or above the top); Y is kept when
    // X wraps.
    if (d.X < -20) d.X = w + Random(100);
    if (d.X > w + 20) d.X = -Random(100);
    if (d.Y > h + 20) d.Y = -Random(100);
  }
  DrawDrops();
}

void TRain::DrawDrops() {
  const int32_t k = Opacity > 10 ? 10 : Opacity;
  const double slant = CosDeg(Angle);
  const double perTenth = Length / 10.0;
  for (const TRainDrop& d : Drops) {
    const int32_t x0 = Round32(d.X), y0 = Round32(d.Y), s = d.Size;
    // Drops are created with sizes 2..4 and never change, so 5 - s is never 0.
    const uint32_t g = static_cast<uint32_t>(55 / (5 - s) + 200);
    const uint32_t color = (g << 16) | (g << 8) | g;
    // Streak height is LengthFactor x Size x Length / 10: Length 20, factor 2 and size 3 give 12
    // rows, and the split at 6/8 makes the upper 9 rows the fainter part.
    const int32_t y1 = Round32(y0 + static_cast<double>(int64_t(d.LengthFactor) * s) * perTenth);
    const int32_t x1 = Round32(slant * (int64_t(y1) - y0) + x0);
    const int32_t xm = Round32(x0 + static_cast<double>((int64_t(x1) - x0) * 6) / 8);
    const int32_t ym = Round32(y0 + static_cast<double>((int64_t(y1) - y0) * 6) / 8);
    if (Drawn)
      Drawn->Add(std::min({x0, xm, x1}), std::min({y0, ym, y1}), int64_t(std::max({x0, xm, x1})) + 1,
                 int64_t(std::max({y0, ym, y1})) + 1);
    // Alpha bases per size: size 2 gives 90 and 195, size 4 gives 130 and 235, each scaled by k /
    // 10.
    BlendLine(*Bitmap, x0, y0, xm, ym, color, WeatherAlpha(150 - 20 * (5 - s), k));
    BlendLine(*Bitmap, xm, ym, x1, y1, color, WeatherAlpha(255 - 20 * (5 - s), k));
  }
}

}  // namespace qm
