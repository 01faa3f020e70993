// Mask painting. The brush geometry is worked out in doubled coordinates, where every pixel
// centre and every brush centre is an integer point, so that whether a pixel is covered is
// decided exactly; floating point only proposes where a row's span starts and ends.
#include "uMaskPainter.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "project/uCommonConst.h"

namespace qzstudio {

namespace {

constexpr int32_t FarCoord = 1 << 24;
constexpr int32_t MaxSize = 1 << 16;  // already twice the widest picture

int32_t ClampCoord(int32_t V) { return std::clamp(V, -FarCoord, FarCoord); }

// Floor and ceiling of N / D for D > 0, whatever the sign of N.
int64_t FloorDiv(int64_t N, int64_t D) { return N >= 0 ? N / D : -((-N + D - 1) / D); }
int64_t CeilDiv(int64_t N, int64_t D) { return -FloorDiv(-N, D); }

// The bounding box of the pixels actually changed.
class TDirty {
 public:
  void Add(int32_t Y, int32_t X0, int32_t X1) {
    FLeft = std::min(FLeft, X0);
    FRight = std::max(FRight, X1);
    FTop = std::min(FTop, Y);
    FBottom = std::max(FBottom, Y);
  }
  qm::TRect Rect() const {
    if (FRight < FLeft) return {};
    return {FLeft, FTop, FRight + 1, FBottom + 1};
  }

 private:
  int32_t FLeft = INT32_MAX, FTop = INT32_MAX, FRight = INT32_MIN, FBottom = INT32_MIN;
};

// Sets Row[X0..X1] (inclusive, already clipped) to Color; only the part between the first and
// the last differing pixel is written and counted as changed.
inline void WriteSpan(uint32_t* Row, int32_t Y, int32_t X0, int32_t X1, uint32_t Color, TDirty& Dirty) {
  while (X0 <= X1 && Row[X0] == Color) ++X0;
  if (X0 > X1) return;
  while (Row[X1] == Color) --X1;
  std::fill(Row + X0, Row + X1 + 1, Color);
  Dirty.Add(Y, X0, X1);
}

bool ValidArea(int Area) { return Area >= 0 && Area < int(qm::AreaColors.size()); }

// Whether a pixel is within the tolerance of a colour in each of red, green and blue. Per
// channel it keeps the lowest value taken and the width of the range, so that one unsigned
// compare tests both ends.
class TSimilar {
 public:
  TSimilar(uint32_t Color, int32_t Tolerance) {
    const uint32_t tol = uint32_t(std::clamp(Tolerance, 0, 255));
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = (Color >> (16 - 8 * c)) & 0xFFu;
      FLow[c] = v > tol ? v - tol : 0;
      FSpan[c] = std::min<uint32_t>(v + tol, 255) - FLow[c];
    }
  }
  bool operator()(uint32_t P) const {
    return (((P >> 16) & 0xFFu) - FLow[0]) <= FSpan[0] && (((P >> 8) & 0xFFu) - FLow[1]) <= FSpan[1] &&
           ((P & 0xFFu) - FLow[2]) <= FSpan[2];
  }

 private:
  uint32_t FLow[3], FSpan[3];
};

// A capsule in doubled coordinates: the points within D / 2 of the segment A-B (D, the radius
// doubled once more, keeps the quarter-pixel radii integral).
struct TCapsule {
  int64_t Ax, Ay, Bx, By, D;

  // Whether the pixel centre (2X + 1, 2Y + 1) lies in the capsule, decided exactly.
  bool Covers(int32_t X, int32_t Y) const {
    const int64_t px = 2 * int64_t(X) + 1, py = 2 * int64_t(Y) + 1;
    const int64_t dx = Bx - Ax, dy = By - Ay;
    const int64_t wx = px - Ax, wy = py - Ay;
    const int64_t t = wx * dx + wy * dy, len2 = dx * dx + dy * dy;
    if (t <= 0) return 4 * (wx * wx + wy * wy) <= D * D;
    if (t >= len2) {
      const int64_t vx = px - Bx, vy = py - By;
      return 4 * (vx * vx + vy * vy) <= D * D;
    }
    const __int128 cross = __int128(wx) * dy - __int128(wy) * dx;
    return 4 * cross * cross <= __int128(D * D) * len2;
  }

  // A span of doubled x that holds the capsule's cut at doubled row Py, or false when the row
  // misses it; the ends are only close to the truth, Covers settles them.
  bool RowGuess(int64_t Py, double& Lo, double& Hi) const {
    bool any = false;
    const double r = double(D) / 2;
    auto take = [&](double L, double H) {
      if (L > H) return;
      Lo = any ? std::min(Lo, L) : L;
      Hi = any ? std::max(Hi, H) : H;
      any = true;
    };
    for (const auto& [cx, cy] : {std::pair{Ax, Ay}, std::pair{Bx, By}}) {
      const int64_t ry = Py - cy;
      if (4 * ry * ry <= D * D) {
        const double h = std::sqrt(double(D * D - 4 * ry * ry)) / 2;
        take(double(cx) - h, double(cx) + h);
      }
    }
    const int64_t dx = Bx - Ax, dy = By - Ay;
    if (dx != 0 || dy != 0) {
      // The band beside the segment: 0 <= (P - A).d <= |d|^2 and |(P - A) x d| <= r |d|.
      const double ry = double(Py - Ay), len2 = double(dx * dx + dy * dy), reach = r * std::sqrt(len2);
      double lo = -HUGE_VAL, hi = HUGE_VAL;
      if (dx != 0) {
        double a = (0 - ry * double(dy)) / double(dx), b = (len2 - ry * double(dy)) / double(dx);
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
      } else if (ry * double(dy) < 0 || ry * double(dy) > len2) {
        hi = lo;
        lo = HUGE_VAL;
      }
      if (dy != 0) {
        double a = (ry * double(dx) - reach) / double(dy), b = (ry * double(dx) + reach) / double(dy);
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
      } else if (std::abs(ry * double(dx)) > reach) {
        hi = lo;
        lo = HUGE_VAL;
      }
      take(double(Ax) + lo, double(Ax) + hi);
    }
    return any;
  }
};

qm::TRect PaintCapsule(qm::TBitmap32& Mask, const TCapsule& C, int Area) {
  if (!ValidArea(Area) || Mask.Empty()) return {};
  const uint32_t color = qm::ColorOfArea(Area);
  const int32_t w = Mask.Width(), h = Mask.Height();
  // Rows whose centres 2y + 1 lie within the radius (at most D / 2 + 1) of the segment's
  // vertical extent.
  const int64_t reach = C.D / 2 + 1;
  const int64_t top = CeilDiv(std::min(C.Ay, C.By) - reach - 1, 2), bottom = FloorDiv(std::max(C.Ay, C.By) + reach - 1, 2);
  const int32_t y0 = int32_t(std::max<int64_t>(top, 0)), y1 = int32_t(std::min<int64_t>(bottom, h - 1));
  TDirty dirty;
  for (int32_t y = y0; y <= y1; ++y) {
    double lo, hi;
    if (!C.RowGuess(2 * int64_t(y) + 1, lo, hi)) continue;
    // A few pixels of slack on each side, then trimmed exactly; the cut of a convex shape is
    // one span, so trimming from both ends finds it.
    const double slack = 4;
    int32_t x0 = int32_t(std::clamp(std::floor((lo - 1) / 2 - slack), -1.0, double(w)));
    int32_t x1 = int32_t(std::clamp(std::ceil((hi - 1) / 2 + slack), -1.0, double(w)));
    x0 = std::max(x0, 0);
    x1 = std::min(x1, w - 1);
    while (x0 <= x1 && !C.Covers(x0, y)) ++x0;
    while (x1 >= x0 && !C.Covers(x1, y)) --x1;
    if (x0 <= x1) WriteSpan(Mask.ScanLine(y), y, x0, x1, color, dirty);
  }
  return dirty.Rect();
}

TCapsule CapsuleOf(TPoint A, TPoint B, int32_t Size) {
  const int64_t size = std::clamp(Size, 1, MaxSize);
  // An odd brush is centred on its pixel's centre, an even one on the pixel's top-left corner.
  const int64_t odd = size & 1;
  // Radius Size / 2 - 1/4 pixel (Size - 1/2 doubled): a dab stays Size pixels across, and the
  // corners that would make a 3-pixel brush a square stay out. At least half a pixel, which
  // keeps 1-pixel strokes 8-connected.
  const int64_t d = std::max<int64_t>(2 * size - 1, 2);
  return {2 * int64_t(ClampCoord(A.X)) + odd, 2 * int64_t(ClampCoord(A.Y)) + odd, 2 * int64_t(ClampCoord(B.X)) + odd,
          2 * int64_t(ClampCoord(B.Y)) + odd, d};
}

}  // namespace

qm::TRect PaintDab(qm::TBitmap32& Mask, TPoint At, int32_t Size, int Area) {
  return PaintCapsule(Mask, CapsuleOf(At, At, Size), Area);
}

qm::TRect PaintLine(qm::TBitmap32& Mask, TPoint A, TPoint B, int32_t Size, int Area) {
  return PaintCapsule(Mask, CapsuleOf(A, B, Size), Area);
}

qm::TRect PaintRect(qm::TBitmap32& Mask, qm::TRect R, int Area) {
  if (!ValidArea(Area) || Mask.Empty()) return {};
  if (R.Left > R.Right) std::swap(R.Left, R.Right);
  if (R.Top > R.Bottom) std::swap(R.Top, R.Bottom);
  const int32_t x0 = std::max(R.Left, 0), x1 = std::min(R.Right, Mask.Width()) - 1;
  const int32_t y0 = std::max(R.Top, 0), y1 = std::min(R.Bottom, Mask.Height()) - 1;
  const uint32_t color = qm::ColorOfArea(Area);
  TDirty dirty;
  if (x0 <= x1)
    for (int32_t y = y0; y <= y1; ++y) WriteSpan(Mask.ScanLine(y), y, x0, x1, color, dirty);
  return dirty.Rect();
}

qm::TRect PaintPolygon(qm::TBitmap32& Mask, const std::vector<TPoint>& Points, int Area) {
  if (!ValidArea(Area) || Mask.Empty() || Points.size() < 3) return {};
  std::vector<TPoint> pts(Points);
  int32_t minY = INT32_MAX, maxY = INT32_MIN;
  for (TPoint& p : pts) {
    p = {ClampCoord(p.X), ClampCoord(p.Y)};
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
  }
  const uint32_t color = qm::ColorOfArea(Area);
  const int32_t w = Mask.Width();
  // Crossings of a row with the edges, as exact fractions N / D (D > 0).
  struct TCross {
    int64_t N, D;
  };
  std::vector<TCross> xs;
  xs.reserve(pts.size());
  TDirty dirty;
  const size_t n = pts.size();
  const int32_t y0 = std::max(minY, 0), y1 = std::min(maxY, Mask.Height() - 1);
  for (int32_t y = y0; y <= y1; ++y) {
    xs.clear();
    for (size_t i = 0; i < n; ++i) {
      const TPoint a = pts[i], b = pts[(i + 1) % n];
      // Half-open in y, so a vertex on the row counts once for the edges through it.
      if ((a.Y > y) == (b.Y > y)) continue;
      int64_t d = int64_t(b.Y) - a.Y;
      int64_t num = int64_t(a.X) * d + (int64_t(y) - a.Y) * (int64_t(b.X) - a.X);
      if (d < 0) d = -d, num = -num;
      xs.push_back({num, d});
    }
    std::sort(xs.begin(), xs.end(),
              [](const TCross& P, const TCross& Q) { return __int128(P.N) * Q.D < __int128(Q.N) * P.D; });
    uint32_t* row = Mask.ScanLine(y);
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      const int64_t a = std::max<int64_t>(CeilDiv(xs[i].N, xs[i].D), 0);
      const int64_t b = std::min<int64_t>(FloorDiv(xs[i + 1].N, xs[i + 1].D), w - 1);
      if (a <= b) WriteSpan(row, y, int32_t(a), int32_t(b), color, dirty);
    }
  }
  qm::TRect changed = dirty.Rect();
  for (size_t i = 0; i < n; ++i) changed = UnionRect(changed, PaintLine(Mask, pts[i], pts[(i + 1) % n], 1, Area));
  return changed;
}

qm::TRect SimilarRegion(const qm::TBitmap32& Picture, TPoint Seed, int32_t Tolerance, std::vector<uint8_t>& Taken) {
  Taken.clear();
  if (Picture.Empty()) return {};
  const int32_t w = Picture.Width(), h = Picture.Height();
  if (Seed.X < 0 || Seed.Y < 0 || Seed.X >= w || Seed.Y >= h) return {};
  const TSimilar similar(Picture.Pixel(Seed.X, Seed.Y), Tolerance);
  Taken.assign(size_t(w) * size_t(h), 0);
  struct TSeed {
    int32_t X, Y;
  };
  std::vector<TSeed> stack;
  stack.reserve(1024);
  stack.push_back({Seed.X, Seed.Y});
  TDirty dirty;
  while (!stack.empty()) {
    const TSeed s = stack.back();
    stack.pop_back();
    uint8_t* doneRow = Taken.data() + size_t(s.Y) * size_t(w);
    if (doneRow[s.X]) continue;
    const uint32_t* row = Picture.ScanLine(s.Y);
    // The whole run of similar pixels through the seed, then seeds for every run of similar,
    // not yet taken pixels above and below it.
    int32_t l = s.X, r = s.X;
    while (l > 0 && !doneRow[l - 1] && similar(row[l - 1])) --l;
    while (r < w - 1 && !doneRow[r + 1] && similar(row[r + 1])) ++r;
    std::fill(doneRow + l, doneRow + r + 1, uint8_t(1));
    dirty.Add(s.Y, l, r);
    for (const int32_t ny : {s.Y - 1, s.Y + 1}) {
      if (ny < 0 || ny >= h) continue;
      const uint32_t* nrow = Picture.ScanLine(ny);
      const uint8_t* ndone = Taken.data() + size_t(ny) * size_t(w);
      int32_t x = l;
      while (x <= r) {
        while (x <= r && (ndone[x] || !similar(nrow[x]))) ++x;
        if (x > r) break;
        stack.push_back({x, ny});
        while (x <= r && !ndone[x] && similar(nrow[x])) ++x;
      }
    }
  }
  return dirty.Rect();
}

qm::TRect SimilarEverywhere(const qm::TBitmap32& Picture, TPoint Seed, int32_t Tolerance, std::vector<uint8_t>& Taken) {
  Taken.clear();
  if (Picture.Empty()) return {};
  const int32_t w = Picture.Width(), h = Picture.Height();
  if (Seed.X < 0 || Seed.Y < 0 || Seed.X >= w || Seed.Y >= h) return {};
  const TSimilar similar(Picture.Pixel(Seed.X, Seed.Y), Tolerance);
  Taken.assign(size_t(w) * size_t(h), 0);
  TDirty dirty;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = Picture.ScanLine(y);
    uint8_t* t = Taken.data() + size_t(y) * size_t(w);
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < w; ++x)
      if (similar(row[x])) {
        t[x] = 1;
        if (first < 0) first = x;
        last = x;
      }
    if (first >= 0) dirty.Add(y, first, last);
  }
  return dirty.Rect();
}

qm::TRect FillSimilar(qm::TBitmap32& Mask, const qm::TBitmap32& Picture, TPoint Seed, int32_t Tolerance, int Area) {
  if (!ValidArea(Area) || Picture.Width() != Mask.Width() || Picture.Height() != Mask.Height()) return {};
  std::vector<uint8_t> taken;
  const qm::TRect box = SimilarRegion(Picture, Seed, Tolerance, taken);
  return PaintTaken(Mask, taken, box, Area, false);
}

qm::TRect PaintTaken(qm::TBitmap32& Mask, const std::vector<uint8_t>& Taken, const qm::TRect& Box, int Area,
                     bool KeepOtherAreas) {
  if (!ValidArea(Area) || IsEmptyRect(Box) || Taken.size() != size_t(Mask.Width()) * size_t(Mask.Height())) return {};
  const uint32_t color = qm::ColorOfArea(Area);
  const int32_t w = Mask.Width();
  const int32_t x0 = std::max(Box.Left, 0), x1 = std::min(Box.Right, w);
  const int32_t y0 = std::max(Box.Top, 0), y1 = std::min(Box.Bottom, Mask.Height());
  TDirty dirty;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* t = Taken.data() + size_t(y) * size_t(w);
    uint32_t* row = Mask.ScanLine(y);
    for (int32_t x = x0; x < x1;) {
      if (!t[x] || (KeepOtherAreas && row[x] != 0 && row[x] != color)) {
        ++x;
        continue;
      }
      int32_t e = x;
      while (e + 1 < x1 && t[e + 1] && !(KeepOtherAreas && row[e + 1] != 0 && row[e + 1] != color)) ++e;
      WriteSpan(row, y, x, e, color, dirty);
      x = e + 1;
    }
  }
  return dirty.Rect();
}

qm::TRect UnionRect(const qm::TRect& A, const qm::TRect& B) {
  if (IsEmptyRect(A)) return IsEmptyRect(B) ? qm::TRect{} : B;
  if (IsEmptyRect(B)) return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

}  // namespace qzstudio
