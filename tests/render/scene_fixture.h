// Small scenes built in memory for the engine tests.
#pragma once
#include <array>
#include <cstdint>
#include <random>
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

// Random masks of rectangles and speckles, with every record field varied.
inline void RandomScene(qm::TProject& P, std::mt19937& Gen) {
  auto pick = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Gen); };
  const int32_t w = pick(1, 48), h = pick(1, 40);
  MakeScene(P, w, h);
  for (int i = pick(0, 6); i > 0; --i) {
    const int area = pick(1, 4);
    const int32_t x0 = pick(0, w - 1), y0 = pick(0, h - 1);
    const int32_t x1 = pick(x0, w - 1), y1 = pick(y0, h - 1);
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) P.Mask.SetPixel(x, y, qm::ColorOfArea(area));
  }
  for (int i = pick(0, w * h / 8); i > 0; --i) P.Mask.SetPixel(pick(0, w - 1), pick(0, h - 1), qm::ColorOfArea(pick(0, 4)));
  const int32_t angles[] = {360, 360, 300, 180, 90, 720, 45, 0, -60};
  for (int a = 0; a < 4; ++a) {
    qm::TWaveParam& p = P.GetWaveParam(a);
    p = qm::TWaveParam{};
    p.Amplitude = pick(-12, 40);
    p.WaveCount = pick(0, 15);
    p.PhaseSpeed = pick(-30, 60);
    p.Direction = pick(0, 1);
    p.HorzWave = static_cast<uint8_t>(pick(0, 1));
    p.VertWave = static_cast<uint8_t>(pick(0, 1));
    p.Perspective = static_cast<uint8_t>(pick(0, 1));
    p.WaveAngle = angles[pick(0, 8)];
    p.JitterRange = pick(0, 9) ? pick(-1, 6) : pick(60, 120);  // small ranges and ones beyond 64
    p.Mirror = static_cast<uint8_t>(pick(0, 1));
  }
  P.SetSpeed(std::array<int32_t, 4>{50, 100, 240, 500}[static_cast<size_t>(pick(0, 3))]);
}

}  // namespace qmtest
