// The lake at dusk: sky, moon and setting sun, clouds, three ranges of hills, a waterfall,
// a village with a bell tower, the lake mirroring all of it, and a foreground bank with a
// stream and reeds on the left and a jetty on the right.
#include <algorithm>
#include <cmath>

#include "project/uCommonConst.h"
#include "uCanvas.h"
#include "uDemoGen.h"

namespace demo {
namespace {

constexpr int W = SceneWidth;
constexpr int H = SceneHeight;
constexpr double SunX = 850, SunY = 372, SunR = 22;
constexpr double MoonX = 212, MoonY = 92, MoonR = 15;
// The waterfall drops from the left hill into the lake.
constexpr int FallLeft = 179, FallRight = 190, FallTop = 404;

// The falling water's columns on row Y: it leaves the lip narrow, wavers a little on the
// way down and spreads where it lands. The mask marks exactly these pixels.
bool InFall(int X, int Y) {
  if (Y < FallTop || Y >= ShoreRow) return false;
  double spread = 3 * Smoothstep(ShoreRow - 30, ShoreRow, Y) - 2 * (1 - Smoothstep(FallTop, FallTop + 14, Y));
  double sway = 1.6 * (Noise1(Y / 9.0, 17) - 0.5);
  return X >= FallLeft - spread + sway && X < FallRight + spread + sway;
}

TRgb SkyAt(double Y) {
  struct TStop {
    double T;
    TRgb C;
  };
  static const TStop Stops[] = {{0.00, {16, 18, 48}},  {0.30, {44, 40, 96}},    {0.55, {110, 72, 124}},
                                {0.78, {214, 118, 104}}, {0.92, {246, 166, 110}}, {1.00, {255, 204, 138}}};
  double t = std::clamp(Y / ShoreRow, 0.0, 1.0);
  for (size_t i = 1; i < std::size(Stops); ++i)
    if (t <= Stops[i].T)
      return Mix(Stops[i - 1].C, Stops[i].C, Smoothstep(Stops[i - 1].T, Stops[i].T, t));
  return Stops[std::size(Stops) - 1].C;
}

// Light added around the sun: a tight bright core and a wide warm haze.
double SunGlow(double X, double Y) {
  double d = std::hypot(X - SunX, (Y - SunY) * 1.6);
  return 0.9 * std::exp(-d / 55) + 0.35 * std::exp(-d / 260);
}

TRgb Screen(const TRgb& Base, const TRgb& Light, double K) {
  auto ch = [K](double b, double l) { return b + (255 - b) * std::clamp(K * l / 255, 0.0, 1.0); };
  return {ch(Base.R, Light.R), ch(Base.G, Light.G), ch(Base.B, Light.B)};
}

void PaintSky(TCanvas& C) {
  for (int y = 0; y < ShoreRow; ++y)
    for (int x = 0; x < W; ++x) C.At(x, y) = Screen(SkyAt(y), {255, 160, 90}, SunGlow(x, y));

  // Stars fade out towards the bright horizon.
  for (uint32_t i = 0; i < 260; ++i) {
    double x = HashUnit(i, 1, 7) * W, y = std::pow(HashUnit(i, 2, 7), 1.6) * 260;
    double a = (0.25 + 0.75 * HashUnit(i, 3, 7)) * (1 - Smoothstep(60, 260, y));
    if (HashUnit(i, 4, 7) < 0.08)
      C.Disc(x, y, 1.1, {255, 250, 235}, a);
    else
      C.Blend(static_cast<int>(x), static_cast<int>(y), {255, 250, 235}, a);
  }

  // A crescent moon: the lit disc minus a slightly offset one, with a faint halo.
  for (int y = static_cast<int>(MoonY - 60); y < MoonY + 60; ++y)
    for (int x = static_cast<int>(MoonX - 60); x < MoonX + 60; ++x) {
      double d = std::hypot(x + 0.5 - MoonX, y + 0.5 - MoonY);
      double inner = std::clamp(MoonR - d + 0.5, 0.0, 1.0);
      double cut = std::clamp(MoonR - 0.5 - std::hypot(x + 0.5 - MoonX + 7, y + 0.5 - MoonY + 4) + 0.5, 0.0, 1.0);
      C.At(x, y) = Screen(C.At(x, y), {200, 200, 230}, 0.25 * std::exp(-std::max(0.0, d - MoonR) / 14));
      C.Blend(x, y, {248, 242, 222}, inner * (1 - cut));
    }

  C.Disc(SunX, SunY, SunR, {255, 238, 200});

  // Clouds: stretched noise, darker on top, lit pink and gold underneath and near the sun.
  for (int y = 30; y < 350; ++y) {
    double band = Smoothstep(30, 120, y) * (1 - Smoothstep(250, 350, y));
    for (int x = 0; x < W; ++x) {
      double n = Fbm(x / 300.0, y / 46.0, 5, 11);
      double cover = Smoothstep(0.5, 0.72, n) * band;
      if (cover <= 0) continue;
      double below = Fbm(x / 300.0, (y + 7) / 46.0, 5, 11);
      double lit = std::clamp(0.35 + (n - below) * 6 + 0.5 * Smoothstep(120, 330, y), 0.0, 1.0);
      lit = std::clamp(lit + 0.5 * SunGlow(x, y), 0.0, 1.0);
      TRgb shade = Mix({58, 44, 88}, {120, 70, 110}, Smoothstep(60, 300, y));
      TRgb rim = Mix({236, 140, 132}, {255, 196, 140}, SunGlow(x, y));
      C.Blend(x, y, Mix(shade, rim, lit), cover * 0.9);
    }
  }
}

// Height of a ridge line at column X: the row of its top.
struct TRidges {
  double Far[W], Mid[W], Hill[W];
};

void MakeRidges(TRidges& R) {
  for (int x = 0; x < W; ++x) {
    double big = Fbm1(x / 330.0, 3, 21);
    // Folded noise gives sharp crests instead of rounded domes.
    double crest = 1 - std::fabs(2 * Fbm1(x / 120.0, 4, 22) - 1);
    double peaks = std::clamp(big * 1.7 - 0.45, 0.05, 1.0) * (0.45 + 0.55 * crest * crest);
    // A saddle where the sun goes down, so that it stays in sight.
    R.Far[x] = 410 - 230 * peaks + 44 * std::exp(-std::pow((x - SunX) / 110, 2));
    R.Mid[x] = 432 - 78 * std::clamp(Fbm1(x / 140.0, 5, 33) * 1.7 - 0.45, 0.0, 1.0);
    R.Hill[x] = 452 - 22 * Fbm1(x / 90.0, 4, 44) - 66 * std::exp(-std::pow((x - 150) / 120.0, 2));
  }
}

void PaintMountains(TCanvas& C, const TRidges& R) {
  for (int x = 0; x < W; ++x) {
    for (int y = 0; y < ShoreRow; ++y) {
      double depth = y + 0.5 - R.Far[x];
      if (depth <= -1) continue;
      // Slopes that face the sun catch its light; further down the face the ridge line
      // says less, so the slope is taken over a wider stretch.
      int span = 8 + static_cast<int>(std::max(depth, 0.0) * 0.5);
      int xl = std::max(x - span, 0), xr = std::min(x + span, W - 1);
      double slope = (R.Far[xr] - R.Far[xl]) / (xr - xl);
      double facing = std::clamp(slope * 1.5 * std::tanh((SunX - x) / 120), -1.0, 1.0);
      double cover = std::clamp(depth + 0.5, 0.0, 1.0);
      double tex = Fbm(x / 16.0 + depth / 30.0 * facing, y / 9.0, 4, 55);
      double light = 0.42 + 0.5 * facing * std::exp(-depth / 110) + (tex - 0.5) * 0.7;
      TRgb rock = Mix({64, 56, 104}, {158, 112, 150}, std::clamp(light, 0.0, 1.0));
      double snowDepth = (20 + 50 * tex) * Smoothstep(350, 250, R.Far[x]);
      if (depth < snowDepth) {
        double s = 1 - Smoothstep(snowDepth * 0.5, snowDepth, depth);
        TRgb snow = Mix({140, 130, 190}, {250, 218, 228}, std::clamp(light + 0.1, 0.0, 1.0));
        rock = Mix(rock, snow, s);
      }
      // Haze thickens towards the valley floor.
      double haze = 0.15 + 0.6 * Smoothstep(R.Far[x], 455, y);
      C.Blend(x, y, Mix(rock, Screen(SkyAt(y), {255, 160, 90}, SunGlow(x, y) * 0.6), haze), cover);
    }
  }
  for (int x = 0; x < W; ++x)
    for (int y = static_cast<int>(R.Mid[x]) - 1; y < ShoreRow; ++y) {
      double depth = y + 0.5 - R.Mid[x];
      double cover = std::clamp(depth + 0.5, 0.0, 1.0);
      double tex = Fbm(x / 30.0, y / 14.0, 3, 66);
      TRgb c = Mix({54, 46, 88}, {76, 60, 104}, tex);
      c = Mix(c, Mix({150, 96, 120}, {220, 140, 110}, SunGlow(x, y)), 0.15 + 0.45 * Smoothstep(R.Mid[x], 462, y));
      C.Blend(x, y, c, cover);
    }
}

void PaintForest(TCanvas& C, const TRidges& R) {
  for (int x = 0; x < W; ++x)
    for (int y = static_cast<int>(R.Hill[x]) - 1; y < ShoreRow; ++y) {
      double cover = std::clamp(y + 1 - R.Hill[x], 0.0, 1.0);
      double tex = Fbm(x / 9.0, y / 6.0, 3, 77);
      C.Blend(x, y, Mix({22, 28, 40}, {40, 44, 58}, tex), cover);
    }
  // Firs along the hills, taller on the high ground by the waterfall.
  for (uint32_t i = 0; i < 420; ++i) {
    double x = HashUnit(i, 1, 88) * W;
    if (x > FallLeft - 10 && x < FallRight + 10) continue;
    int xi = std::clamp(static_cast<int>(x), 0, W - 1);
    double base = R.Hill[xi] + 2 + HashUnit(i, 2, 88) * (ShoreRow - R.Hill[xi] - 6);
    double h = 9 + HashUnit(i, 3, 88) * 14 + 10 * std::exp(-std::pow((x - 150) / 120.0, 2));
    double w = h * (0.28 + 0.08 * HashUnit(i, 4, 88));
    TRgb c = Mix({14, 20, 30}, {30, 36, 48}, HashUnit(i, 5, 88));
    C.Triangle(x, base - h, x - w, base - h * 0.35, x + w, base - h * 0.35, c);
    C.Triangle(x, base - h * 0.7, x - w * 1.3, base, x + w * 1.3, base, c);
  }
}

void PaintWaterfall(TCanvas& C) {
  // A dark cleft in the hillside, then the falling water in it, brightest in its foam.
  for (int y = FallTop - 8; y < ShoreRow; ++y)
    for (int x = FallLeft - 9; x < FallRight + 9; ++x) {
      double rock = Fbm(x / 4.0, y / 6.0, 3, 99);
      double edge = std::min(x - (FallLeft - 9), (FallRight + 9) - x) + (y - FallTop + 8) * 0.4;
      C.Blend(x, y, Mix({26, 26, 36}, {58, 54, 70}, rock), std::clamp(edge / 5.0, 0.0, 1.0) * 0.9);
    }
  for (int y = FallTop; y < ShoreRow; ++y)
    for (int x = FallLeft - 6; x < FallRight + 6; ++x) {
      if (!InFall(x, y)) continue;
      // Long streaks broken by short bands, so that the water visibly runs when its rows shift.
      double streak = 0.6 * Fbm(x / 1.3, y / 24.0, 3, 111) + 0.4 * Fbm(x / 2.5, y / 4.0, 2, 112);
      double foam = Smoothstep(ShoreRow - 16, ShoreRow, y);
      double start = Smoothstep(FallTop, FallTop + 10, y);
      TRgb c = Mix({96, 96, 140}, {214, 206, 226}, std::clamp(streak * 1.3 - 0.3 + foam * 0.6, 0.0, 1.0));
      C.Blend(x, y, c, 0.35 + 0.65 * start);
    }
  // Mist where the fall meets the lake.
  for (int y = ShoreRow - 22; y < ShoreRow; ++y)
    for (int x = FallLeft - 20; x < FallRight + 20; ++x) {
      double d = std::hypot((x - (FallLeft + FallRight) / 2.0) / 20, (y - ShoreRow) / 16.0);
      C.Blend(x, y, {200, 190, 214}, std::max(0.0, 1 - d) * 0.45 * Fbm(x / 5.0, y / 5.0, 2, 7));
    }
}

void House(TCanvas& C, double X, double W0, double H0, double Roof, uint32_t Seed) {
  double base = ShoreRow;
  TRgb wall = Mix({54, 44, 58}, {74, 58, 66}, HashUnit(Seed, 1, 3));
  C.Rect(X, base - H0, X + W0, base, wall);
  C.Triangle(X - 3, base - H0, X + W0 + 3, base - H0, X + W0 / 2, base - H0 - Roof, {34, 26, 36});
  int windows = static_cast<int>(W0 / 11);
  for (int i = 0; i < windows; ++i) {
    if (HashUnit(Seed, 10 + i, 3) < 0.3) continue;
    double wx = X + 4 + i * (W0 - 8) / std::max(windows, 1), wy = base - H0 + 6;
    C.Disc(wx + 2.5, wy + 3, 7, {255, 180, 90}, 0.18);
    C.Rect(wx, wy, wx + 5, wy + 6, {255, 206, 120});
  }
}

void PaintVillage(TCanvas& C) {
  struct THouse {
    double X, W, H, Roof;
  };
  static const THouse Houses[] = {{968, 30, 18, 12}, {1004, 38, 22, 14}, {1104, 34, 20, 13},
                                  {1146, 28, 16, 11}, {1180, 40, 22, 15}};
  for (size_t i = 0; i < std::size(Houses); ++i)
    House(C, Houses[i].X, Houses[i].W, Houses[i].H, Houses[i].Roof, static_cast<uint32_t>(i));
  // The chapel with its bell tower.
  const double cx = 1058, base = ShoreRow;
  C.Rect(cx - 20, base - 26, cx + 22, base, {64, 52, 62});
  C.Triangle(cx - 23, base - 26, cx + 25, base - 26, cx + 1, base - 40, {36, 28, 38});
  C.Rect(cx - 6, base - 62, cx + 8, base - 26, {70, 58, 68});
  C.Triangle(cx - 9, base - 62, cx + 11, base - 62, cx + 1, base - 90, {36, 28, 38});
  C.Line(cx + 1, base - 90, cx + 1, base - 97, 1.2, {40, 32, 40});
  C.Disc(cx + 1, base - 52, 9, {255, 180, 90}, 0.2);
  C.Rect(cx - 2, base - 56, cx + 4, base - 47, {255, 206, 120});
  C.Rect(cx - 8, base - 18, cx - 3, base - 10, {255, 206, 120});
  C.Rect(cx + 6, base - 18, cx + 11, base - 10, {255, 206, 120});
}

// The lake mirrors what lies above the shore, row for row; the near water darkens a little.
void PaintLake(TCanvas& C) {
  for (int y = ShoreRow; y < H; ++y) {
    int src = 2 * ShoreRow - y - 1;
    double dark = 1 - 0.25 * Smoothstep(NearWaterRow, H, y);
    for (int x = 0; x < W; ++x) C.At(x, y) = Scale(C.At(x, src), dark);
  }
}

// The foreground bank's top edge, and the stream that crosses it into the lake.
double BankTop(double X) { return 648 + 170 * std::pow(X / 460, 2) + 5 * std::sin(X / 23) + 8 * (Noise1(X / 40, 5) - 0.5); }
double StreamMid(double X) { return 786 - 0.13 * X + 6 * std::sin(X / 37); }
double StreamHalfWidth(double X) { return 4 + 5 * std::clamp(X / 360, 0.0, 1.0); }
double StreamCover(int X, int Y) {
  return std::clamp(StreamHalfWidth(X) - std::fabs(Y + 0.5 - StreamMid(X + 0.5)) + 0.5, 0.0, 1.0);
}

// The stream shows the same reflected sky as the lake, with a few bright streaks of current.
void PaintStream(TCanvas& C) {
  for (int x = 0; x < 420; ++x)
    for (int y = 700; y < H; ++y) {
      double s = StreamCover(x, y) * std::clamp(y + 1 - BankTop(x + 0.5), 0.0, 1.0);
      if (s <= 0) continue;
      double streak = Fbm(x / 20.0, y / 2.5, 3, 123);
      TRgb c = Screen(Scale(C.At(x, y), 0.85), {255, 190, 160}, Smoothstep(0.55, 0.8, streak) * 0.5);
      C.At(x, y) = Mix(C.At(x, y), c, s);
    }
}

void PaintBank(TCanvas& L) {
  for (int x = 0; x < 480; ++x) {
    double top = BankTop(x + 0.5);
    for (int y = static_cast<int>(top) - 1; y < H; ++y) {
      double cover = std::clamp(y + 1 - top, 0.0, 1.0) * (1 - StreamCover(x, y));
      if (cover <= 0) continue;
      double tex = Fbm(x / 7.0, y / 4.0, 4, 131);
      TRgb c = Mix({22, 28, 22}, {48, 56, 38}, tex);
      // The rim of the bank and of the stream catches the last light.
      double rim = std::exp(-(y - top) / 3.0) + 0.6 * StreamCover(x, y - 2) * (1 - StreamCover(x, y));
      c = Mix(c, {150, 100, 80}, std::clamp(rim, 0.0, 1.0) * 0.6);
      L.Blend(x, y, c, cover);
    }
  }
  // Reeds along the water's edge, some with seed heads.
  for (uint32_t i = 0; i < 150; ++i) {
    double x = HashUnit(i, 1, 141) * 440;
    double base = BankTop(x) + 4 + HashUnit(i, 2, 141) * 10;
    if (StreamCover(static_cast<int>(x), static_cast<int>(base)) > 0) continue;
    double h = 22 + HashUnit(i, 3, 141) * 46 * (1 - x / 600);
    double lean = (HashUnit(i, 4, 141) - 0.4) * 14;
    TRgb c = Mix({14, 18, 14}, {34, 38, 26}, HashUnit(i, 5, 141));
    double mx = x + lean * 0.35, my = base - h * 0.55;
    L.Line(x, base, mx, my, 1.7, c);
    L.Line(mx, my, x + lean, base - h, 1.2, c);
    if (HashUnit(i, 6, 141) < 0.3) {
      double t = 0.82;
      double hx = x + lean * t, hy = base - h * t;
      L.Line(hx, hy, hx + lean * 0.1, hy - 8, 4.0, {54, 36, 28});
    }
  }
}

// A plank jetty running from the viewer out into the lake, with posts in the water and a lamp.
void PaintJetty(TCanvas& L) {
  auto at = [](double T, double& Cx, double& Y, double& Half) {
    Cx = 1002 + 168 * T;
    Y = 612 + 196 * T;
    Half = 13 + 80 * T;
  };
  const TRgb deck = {96, 68, 52}, side = {44, 32, 30}, post = {34, 26, 26};
  // Posts first, so that the deck covers their tops.
  for (int i = 0; i <= 7; ++i) {
    double t = 1 - std::pow(1 - i / 7.0, 1.3);
    double cx, y, half;
    at(t, cx, y, half);
    double len = 7 + 34 * t, wid = 2 + 6 * t;
    L.Rect(cx - half, y, cx - half + wid, y + len, post);
    L.Rect(cx + half - wid, y, cx + half, y + len, post);
  }
  double fx, fy, fh, nx, ny, nh;
  at(0, fx, fy, fh);
  at(1.05, nx, ny, nh);
  L.Polygon({fx - fh, fx + fh, nx + nh, nx - nh}, {fy, fy, ny, ny}, deck);
  // The deck's front edge, thicker where it is nearer.
  L.Polygon({fx - fh, fx + fh, fx + fh, fx - fh}, {fy, fy, fy + 3, fy + 3}, side);
  L.Polygon({fx + fh, nx + nh, nx + nh, fx + fh}, {fy, ny, ny + 12, fy + 3}, side);
  // Plank seams, closer together with distance.
  for (int i = 1; i < 40; ++i) {
    double t = std::pow(i / 40.0, 1.5);
    double cx, y, half;
    at(t, cx, y, half);
    L.Line(cx - half, y, cx + half, y, 0.6 + t, {58, 40, 34}, 0.8);
  }
  // A warm sheen on the planks from the sunset behind.
  for (int y = static_cast<int>(fy); y < H; ++y)
    for (int x = static_cast<int>(fx - 100); x < W; ++x)
      if (L.Cover(x, y) > 0.9 && y > fy + 1)
        L.Blend(x, y, {200, 130, 90}, 0.12 * Fbm(x / 4.0, y / 40.0, 2, 151));
  // The lamp at the far end.
  L.Line(fx + fh - 2, fy, fx + fh - 2, fy - 34, 2.0, post);
  L.Rect(fx + fh - 5, fy - 42, fx + fh + 1, fy - 34, {255, 214, 140});
}

}  // namespace

void PaintLandscape(qm::TBitmap32& Background, qm::TBitmap32& Mask) {
  TCanvas c(W, H);
  TRidges ridges;
  MakeRidges(ridges);
  PaintSky(c);
  PaintMountains(c, ridges);
  PaintForest(c, ridges);
  PaintWaterfall(c);
  PaintVillage(c);
  PaintLake(c);
  PaintStream(c);

  TCanvas front(W, H);
  PaintBank(front);
  PaintJetty(front);
  front.CompositeOver(c);
  c.ToBitmap(Background);

  // Water only where nothing of the foreground covers it, so that no edge pixel of the bank,
  // the reeds or the jetty is ever replaced by moving water.
  Mask.SetSize(W, H);
  for (int y = 0; y < H; ++y) {
    uint32_t* row = Mask.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      int area = 0;
      bool clear = front.Cover(x, y) <= 0;
      if (InFall(x, y))
        area = 4;
      else if (y >= ShoreRow && clear && StreamCover(x, y) >= 1 && y + 0.5 > BankTop(x + 0.5) + 1)
        area = 3;
      else if (y >= ShoreRow && clear)
        area = y < NearWaterRow ? 1 : 2;
      row[x] = qm::ColorOfArea(area) | 0xFF000000u;
      // The dither pattern differs between a row and its reflection: copy the mirrored
      // pixel after quantizing, so that the lake is exactly the reflection the engine makes.
      if (area == 1) Background.ScanLine(y)[x] = Background.ScanLine(2 * ShoreRow - y - 1)[x];
    }
  }
}

}  // namespace demo
