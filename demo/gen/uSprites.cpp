// The object pictures: a small sailing boat and a gull in eight wing positions.
#include <algorithm>
#include <cmath>

#include "uCanvas.h"
#include "uDemoGen.h"

namespace demo {
namespace {

// A muted lake colour: the few edge pixels that blend towards it sit well on the water.
constexpr TRgb BoatKey = {72, 56, 104};

// Pixels that the layer covered at least half become opaque, in their own (unpremultiplied)
// colour; the rest become Ground.
void Flatten(const TCanvas& Layer, qm::TBitmap32& Out, uint32_t Ground) {
  Out.SetSize(Layer.Width(), Layer.Height());
  for (int y = 0; y < Layer.Height(); ++y) {
    uint32_t* row = Out.ScanLine(y);
    for (int x = 0; x < Layer.Width(); ++x) {
      double a = Layer.Cover(x, y);
      if (a < 0.5) {
        row[x] = Ground;
        continue;
      }
      const TRgb& p = Layer.At(x, y);
      auto ch = [a](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v / a), 0L, 255L)); };
      row[x] = qm::Color32(ch(p.R), ch(p.G), ch(p.B));
    }
  }
}

}  // namespace

void PaintBoat(qm::TBitmap32& Boat) {
  TCanvas c(96, 84);
  // Hull, bow to the right, with a light stripe; the sails catch the sunset from behind.
  c.Polygon({6, 92, 80, 18}, {60, 58, 74, 74}, {58, 38, 34});
  c.Polygon({7, 91, 89, 8}, {60, 58, 61, 62}, {168, 120, 96});
  c.Line(46, 60, 46, 6, 2.2, {40, 30, 30});
  c.Triangle(48, 8, 48, 55, 84, 55, {242, 214, 206});
  c.Triangle(44, 14, 44, 55, 16, 55, {214, 178, 186});
  c.Line(48, 56, 84, 56, 1.4, {90, 66, 60});
  c.Triangle(47, 3, 47, 9, 58, 6, {200, 60, 50});
  // Waterline shadow, so that the hull sits in the water rather than on it.
  c.Polygon({16, 82, 78, 20}, {74, 74, 77, 77}, {40, 32, 58}, 0.8);

  uint32_t key = qm::Color32(static_cast<uint8_t>(BoatKey.R), static_cast<uint8_t>(BoatKey.G),
                             static_cast<uint8_t>(BoatKey.B));
  Flatten(c, Boat, key);
  // A picture pixel that happened to come out in the key colour would vanish: nudge it.
  for (int y = 0; y < Boat.Height(); ++y)
    for (int x = 0; x < Boat.Width(); ++x)
      if (c.Cover(x, y) >= 0.5 && Boat.Pixel(x, y) == key) Boat.SetPixel(x, y, key ^ 1u);
}

std::vector<qm::TBitmap32> PaintGullFrames() {
  constexpr int Frames = 8;
  const TRgb white = {236, 222, 228}, grey = {150, 138, 160}, tip = {40, 36, 50}, beak = {236, 160, 60};
  std::vector<qm::TBitmap32> out;
  for (int f = 0; f < Frames; ++f) {
    // Wing tip height relative to the shoulder: a full beat over the frames.
    double a = -17 * std::cos(2 * 3.14159265358979 * f / Frames);
    TCanvas c(64, 48);
    const double sx = 31, sy = 24;
    // Far wing first, a little darker, then the body, then the near wing over it.
    c.Polygon({sx + 4, sx - 6, sx - 10, sx - 2}, {sy - 2, sy - 2, sy + a * 0.8, sy + a * 0.75}, grey);
    c.Triangle(sx - 2, sy + a * 0.75, sx - 10, sy + a * 0.8, sx - 16, sy + a * 1.05, tip);
    // A tapering body along the spine, the head at the front and a short fanned tail.
    for (int i = 0; i <= 24; ++i) {
      double u = i / 24.0;
      c.Disc(sx - 16 + 24 * u, sy + 1 - std::sin(3.14159265358979 * u) * 1.2, 1.2 + 2.3 * std::pow(std::sin(3.14159265358979 * u), 0.7), white);
    }
    c.Disc(sx + 10, sy - 2, 3.4, white);
    c.Triangle(sx - 14, sy, sx - 23, sy - 3, sx - 23, sy + 4, white);
    c.Triangle(sx + 13, sy - 3, sx + 13, sy, sx + 19, sy - 1, beak);
    c.Disc(sx + 11, sy - 3, 0.9, tip);
    c.Polygon({sx + 7, sx - 9, sx - 8, sx + 3}, {sy - 1, sy - 1, sy + a * 0.55, sy + a * 0.5}, white);
    c.Polygon({sx + 3, sx - 8, sx - 14, sx - 6}, {sy + a * 0.5, sy + a * 0.55, sy + a * 0.98, sy + a * 0.92}, white);
    c.Polygon({sx - 9, sx - 14, sx - 20, sx - 15}, {sy + a * 0.92, sy + a * 0.98, sy + a * 1.15 + 1.5, sy + a * 1.05 - 1.5}, tip);
    qm::TBitmap32 frame;
    Flatten(c, frame, 0);
    // Covered pixels are opaque; the ground keeps alpha 0 so that the writer makes it transparent.
    out.push_back(std::move(frame));
  }
  return out;
}

}  // namespace demo
