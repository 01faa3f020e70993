/*
 * Paints demo art into a floating-point canvas with smooth-edged shapes and turns it into a 32-bit
 * bitmap. Every shape routine works out, for each pixel of a padded bounding box, how much of the
 * pixel the shape covers, and hands that to Blend. Blend clips to the canvas, mixes the colour in
 * and accumulates a coverage value per pixel, which CompositeOver uses to lay one canvas over
 * another. The hash and noise functions give repeatable pseudo-random values in [0, 1) from
 * lattice coordinates and a seed. ToBitmap dithers the colours down to bytes.
 */
#include "uCanvas.h"

#include <algorithm>
#include <cmath>

namespace demo {

// For example Smoothstep(0, 10, 2.5) gives t = 0.25 and returns 0.0625 * 2.5 = 0.15625; X outside
// the edges clamps to 0 or 1.
double Smoothstep(double Edge0, double Edge1, double X) {
  double t = std::clamp((X - Edge0) / (Edge1 - Edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

uint32_t Hash(uint32_t A, uint32_t B, uint32_t Seed) {
  // Each input is multiplied by an odd constant and the three are xored, then xor-shifts and
  // multiplies alternate so that every input bit reaches every output bit.
  uint32_t h = Seed * 0x9E3779B9u ^ A * 0x85EBCA6Bu ^ B * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// Dividing by 2^32 maps the full 32-bit range onto [0, 1), never reaching 1.
double HashUnit(uint32_t A, uint32_t B, uint32_t Seed) { return Hash(A, B, Seed) / 4294967296.0; }

namespace {

// Same cubic as Smoothstep, for T already in [0, 1]; its slope is zero at both ends, so the noise
// has no creases at cell borders.
double Fade(double T) { return T * T * (3 - 2 * T); }

// Lattice coordinates may be negative; the hash only needs their bit pattern.
uint32_t Cell(double V) { return static_cast<uint32_t>(static_cast<int64_t>(std::floor(V))); }

}  // namespace

// Bilinear blend of the hashed values at the four corners of the cell, weighted by the faded
// fractions. A point at -0.5 lies in cell -1, whose bit pattern plus one wraps to 0, so
// neighbouring cells still line up across zero.
double ValueNoise(double X, double Y, uint32_t Seed) {
  uint32_t ix = Cell(X), iy = Cell(Y);
  double fx = Fade(X - std::floor(X)), fy = Fade(Y - std::floor(Y));
  double a = HashUnit(ix, iy, Seed), b = HashUnit(ix + 1, iy, Seed);
  double c = HashUnit(ix, iy + 1, Seed), d = HashUnit(ix + 1, iy + 1, Seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Each octave samples at about twice the frequency and half the weight, with an offset so octaves
// do not share a lattice; dividing by the total weight keeps the result in [0, 1). With 3 octaves
// the weights are 0.5, 0.25 and 0.125, summing to 0.875.
double Fbm(double X, double Y, int Octaves, uint32_t Seed) {
  double sum = 0, weight = 0.5, total = 0;
  for (int i = 0; i < Octaves; ++i) {
    sum += ValueNoise(X, Y, Seed + i * 101u) * weight;
    total += weight;
    X = X * 2.03 + 17.1;
    Y = Y * 2.03 - 9.7;
    weight *= 0.5;
  }
  return sum / total;
}

// One-dimensional noise as a row of the 2-D noise at y = 0.5.
double Noise1(double X, uint32_t Seed) { return ValueNoise(X, 0.5, Seed); }

double Fbm1(double X, int Octaves, uint32_t Seed) { return Fbm(X, 0.5, Octaves, Seed); }

// Coverage starts at 0 everywhere, so a fresh canvas leaves whatever it is composited over
// untouched.
TCanvas::TCanvas(int Width, int Height)
    : FWidth(Width),
      FHeight(Height),
      FPix(static_cast<size_t>(Width) * Height),
      FCover(static_cast<size_t>(Width) * Height, 0.0) {}

void TCanvas::Blend(int X, int Y, const TRgb& Color, double Alpha) {
  // Pixels off the canvas and zero or negative alphas are ignored, so the shape routines can pass
  // boxes that overhang the edges.
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight || Alpha <= 0) return;
  Alpha = std::min(Alpha, 1.0);
  TRgb& p = At(X, Y);
  p = Mix(p, Color, Alpha);
  double& c = FCover[static_cast<size_t>(Y) * FWidth + X];
  // Coverage builds up like stacked layers: two blends at 0.5 give 0.5, then 0.75, and it never
  // exceeds 1.
  c += (1 - c) * Alpha;
}

// The layer's colours are taken to already include their coverage: the pixel below keeps 1 - cover
// of itself and the layer's colour is added. Below is indexed by this canvas's size, so both must
// have the same dimensions.
void TCanvas::CompositeOver(TCanvas& Below) const {
  for (size_t i = 0; i < FPix.size(); ++i) {
    if (FCover[i] <= 0) continue;
    TRgb& b = Below.FPix[i];
    b = Add(Scale(b, 1 - FCover[i]), FPix[i]);
  }
}

void TCanvas::Disc(double Cx, double Cy, double Radius, const TRgb& Color, double Alpha) {
  int x0 = static_cast<int>(std::floor(Cx - Radius - 1)), x1 = static_cast<int>(std::ceil(Cx + Radius + 1));
  int y0 = static_cast<int>(std::floor(Cy - Radius - 1)), y1 = static_cast<int>(std::ceil(Cy + Radius + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      double d = std::hypot(x + 0.5 - Cx, y + 0.5 - Cy);
      // Alpha ramps over one pixel around the rim: with Radius 3, a centre at distance 2.5 is
      // full, 3 is half and 3.5 is empty.
      Blend(x, y, Color, Alpha * std::clamp(Radius - d + 0.5, 0.0, 1.0));
    }
}

void TCanvas::Rect(double X0, double Y0, double X1, double Y1, const TRgb& Color, double Alpha) {
  for (int y = static_cast<int>(std::floor(Y0)); y < static_cast<int>(std::ceil(Y1)); ++y) {
    // Coverage is the overlap length of the pixel with the span, in each axis: X0 = 1.25 and X1 =
    // 3.5 give 0.75, 1 and 0.5 for columns 1 to 3.
    double cy = std::clamp(std::min(y + 1.0, Y1) - std::max(double(y), Y0), 0.0, 1.0);
    for (int x = static_cast<int>(std::floor(X0)); x < static_cast<int>(std::ceil(X1)); ++x) {
      double cx = std::clamp(std::min(x + 1.0, X1) - std::max(double(x), X0), 0.0, 1.0);
      Blend(x, y, Color, Alpha * cx * cy);
    }
  }
}

void TCanvas::Line(double X0, double Y0, double X1, double Y1, double Width, const TRgb& Color,
                   double Alpha) {
  double r = Width / 2;
  int bx0 = static_cast<int>(std::floor(std::min(X0, X1) - r - 1));
  int bx1 = static_cast<int>(std::ceil(std::max(X0, X1) + r + 1));
  int by0 = static_cast<int>(std::floor(std::min(Y0, Y1) - r - 1));
  int by1 = static_cast<int>(std::ceil(std::max(Y0, Y1) + r + 1));
  double dx = X1 - X0, dy = Y1 - Y0, len2 = dx * dx + dy * dy;
  for (int y = by0; y <= by1; ++y)
    for (int x = bx0; x <= bx1; ++x) {
      double px = x + 0.5 - X0, py = y + 0.5 - Y0;
      // The projection onto the segment is clamped, so the ends come out round; a segment of zero
      // length draws a disc at its start.
      double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
      double d = std::hypot(px - t * dx, py - t * dy);
      Blend(x, y, Color, Alpha * std::clamp(r - d + 0.5, 0.0, 1.0));
    }
}

void TCanvas::Triangle(double X0, double Y0, double X1, double Y1, double X2, double Y2,
                       const TRgb& Color, double Alpha) {
  Polygon({X0, X1, X2}, {Y0, Y1, Y2}, Color, Alpha);
}

void TCanvas::Polygon(const std::vector<double>& Xs, const std::vector<double>& Ys, const TRgb& Color,
                      double Alpha) {
  size_t n = Xs.size();
  if (n < 3 || Ys.size() != n) return;
  // Signed area decides the winding, so that inside distances come out positive.
  double area = 0;
  // Shoelace sum: its sign tells the winding of the points.
  for (size_t i = 0; i < n; ++i) area += Xs[i] * Ys[(i + 1) % n] - Xs[(i + 1) % n] * Ys[i];
  double sign = area >= 0 ? 1.0 : -1.0;
  int bx0 = static_cast<int>(std::floor(*std::min_element(Xs.begin(), Xs.end()) - 1));
  int bx1 = static_cast<int>(std::ceil(*std::max_element(Xs.begin(), Xs.end()) + 1));
  int by0 = static_cast<int>(std::floor(*std::min_element(Ys.begin(), Ys.end()) - 1));
  int by1 = static_cast<int>(std::ceil(*std::max_element(Ys.begin(), Ys.end()) + 1));
  for (int y = by0; y <= by1; ++y)
    for (int x = bx0; x <= bx1; ++x) {
      double inside = 1e9;
      for (size_t e = 0; e < n; ++e) {
        double ex = Xs[(e + 1) % n] - Xs[e], ey = Ys[(e + 1) % n] - Ys[e];
        double len = std::hypot(ex, ey);
        if (len <= 0) continue;
        // Cross product of the edge with the pixel centre, over the edge length, is the signed
        // distance to the edge's line; sign makes it positive on the inside for either winding.
        // Edges of zero length, from repeated points, are skipped.
        double d = sign * (ex * (y + 0.5 - Ys[e]) - ey * (x + 0.5 - Xs[e])) / len;
        inside = std::min(inside, d);
      }
      // The smallest distance over all edges decides coverage, half at an edge and full half a
      // pixel inside it.
      Blend(x, y, Color, Alpha * std::clamp(inside + 0.5, 0.0, 1.0));
    }
}

void TCanvas::ToBitmap(qm::TBitmap32& Out) const {
  static const double Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  Out.SetSize(FWidth, FHeight);
  for (int y = 0; y < FHeight; ++y) {
    uint32_t* row = Out.ScanLine(y);
    for (int x = 0; x < FWidth; ++x) {
      const TRgb& p = At(x, y);
      // Adding a threshold from the 4x4 ordered pattern before flooring dithers fractions: 100.3
      // becomes 101 on the 5 of 16 cells whose threshold is at least 0.7, and 100 elsewhere.
      double d = (Bayer[y & 3][x & 3] + 0.5) / 16.0;
      auto ch = [d](double v) { return static_cast<uint8_t>(std::clamp(std::floor(v + d), 0.0, 255.0)); };
      row[x] = qm::Color32(ch(p.R), ch(p.G), ch(p.B));
    }
  }
}

}  // namespace demo
