// Painting helpers for the demo generator: a floating-point RGB canvas, deterministic value
// noise and a few anti-aliased primitives. Everything is seeded by hand so that the demo
// comes out the same on every machine.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/uBitmap32.h"

namespace demo {

struct TRgb {
  double R = 0, G = 0, B = 0;
};

inline TRgb Mix(const TRgb& A, const TRgb& B, double T) {
  return {A.R + (B.R - A.R) * T, A.G + (B.G - A.G) * T, A.B + (B.B - A.B) * T};
}
inline TRgb Scale(const TRgb& A, double K) { return {A.R * K, A.G * K, A.B * K}; }
inline TRgb Add(const TRgb& A, const TRgb& B) { return {A.R + B.R, A.G + B.G, A.B + B.B}; }

double Smoothstep(double Edge0, double Edge1, double X);

// Value noise on an integer lattice with smooth interpolation, in 0..1.
double ValueNoise(double X, double Y, uint32_t Seed);
// Sum of Octaves noise layers, each twice the frequency and half the weight; in 0..1.
double Fbm(double X, double Y, int Octaves, uint32_t Seed);
// One-dimensional variants for ridge lines.
double Noise1(double X, uint32_t Seed);
double Fbm1(double X, int Octaves, uint32_t Seed);
// A well-mixed 32-bit hash, for scattering things deterministically.
uint32_t Hash(uint32_t A, uint32_t B, uint32_t Seed);
double HashUnit(uint32_t A, uint32_t B, uint32_t Seed);

// An RGB picture in 0..255 floats; Blend paints Color over a pixel with coverage Alpha.
// A canvas also keeps the coverage painted so far, so that one can serve as a layer: starting
// black and uncovered, its colours are premultiplied and CompositeOver puts it on another.
class TCanvas {
 public:
  TCanvas(int Width, int Height);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TRgb& At(int X, int Y) { return FPix[static_cast<size_t>(Y) * FWidth + X]; }
  const TRgb& At(int X, int Y) const { return FPix[static_cast<size_t>(Y) * FWidth + X]; }
  double Cover(int X, int Y) const { return FCover[static_cast<size_t>(Y) * FWidth + X]; }
  void Blend(int X, int Y, const TRgb& Color, double Alpha);
  void CompositeOver(TCanvas& Below) const;
  // Filled circle with a one-pixel soft edge.
  void Disc(double Cx, double Cy, double Radius, const TRgb& Color, double Alpha = 1.0);
  // Filled axis-aligned rectangle with soft edges at fractional bounds.
  void Rect(double X0, double Y0, double X1, double Y1, const TRgb& Color, double Alpha = 1.0);
  // A thick segment with round ends and a soft edge.
  void Line(double X0, double Y0, double X1, double Y1, double Width, const TRgb& Color,
            double Alpha = 1.0);
  // Filled triangle, edges anti-aliased by distance.
  void Triangle(double X0, double Y0, double X1, double Y1, double X2, double Y2, const TRgb& Color,
                double Alpha = 1.0);
  // Filled convex polygon (points in either order), edges anti-aliased by distance.
  void Polygon(const std::vector<double>& Xs, const std::vector<double>& Ys, const TRgb& Color,
               double Alpha = 1.0);
  // Opaque 0xFFRRGGBB bitmap with a small ordered dither so that gradients do not band.
  void ToBitmap(qm::TBitmap32& Out) const;

 private:
  int FWidth, FHeight;
  std::vector<TRgb> FPix;
  std::vector<double> FCover;
};

}  // namespace demo
