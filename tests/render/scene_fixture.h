// Small scenes built in memory for the engine tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "project/uCommonConst.h"
#include "project/uQZProject.h"

namespace qmtest {

// A pixel word that tells where it came from: row in the high half, column in the low.
inline uint32_t Tag(int32_t X, int32_t Y) { return (uint32_t(Y) << 16) | uint32_t(X); }

// A Width x Height project whose background pixel (x, y) is Tag(x, y) and whose mask is
// drawn from Rows: one string per row, one character per pixel, '.' for no area and '1'
// to '4' for the water areas. With no rows the mask is empty of areas.
inline void MakeScene(qm::TProject& P, int32_t Width, int32_t Height, const std::vector<std::string>& Rows = {}) {
  P.Background.SetSize(Width, Height);
  P.Mask.SetSize(Width, Height);
  P.Mask.Clear(0);
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x) {
      P.Background.SetPixel(x, y, Tag(x, y));
      if (static_cast<size_t>(y) < Rows.size() && static_cast<size_t>(x) < Rows[y].size()) {
        const char c = Rows[y][x];
        P.Mask.SetPixel(x, y, c >= '1' && c <= '4' ? qm::ColorOfArea(c - '0') : 0u);
      }
    }
  P.Width = Width;
  P.Height = Height;
}

// Fills rows [Top, Bottom] of the mask with area Area (1..4).
inline void FillArea(qm::TProject& P, int Area, int32_t Top, int32_t Bottom) {
  for (int32_t y = Top; y <= Bottom; ++y)
    for (int32_t x = 0; x < P.Mask.Width(); ++x) P.Mask.SetPixel(x, y, qm::ColorOfArea(Area));
}

// A still record: WaveAngle 360 so that the wave is defined, everything else off.
inline qm::TWaveParam StillWave() {
  qm::TWaveParam p;
  p.WaveAngle = 360;
  return p;
}

}  // namespace qmtest
