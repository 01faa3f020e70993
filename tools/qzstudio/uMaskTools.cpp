// Mask tools. Connected parts are found over runs of equal pixels (a union of runs that touch
// between neighbouring rows), so a photo's mask costs memory by its runs, not by its pixels.
// Distances are exact: a row pass gives each pixel's distance to the nearest seed in its row,
// then a column pass takes the lower envelope of the parabolas those distances make.
#include "uMaskTools.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "project/uCommonConst.h"

namespace qzstudio {

namespace {

constexpr int32_t MaxBy = 4096;
constexpr int32_t MaxRadius = 64;

bool PaintArea(int Area) { return Area >= 1 && Area <= 4; }

// The bounding box of the pixels changed.
class TChanged {
 public:
  void Add(int32_t X, int32_t Y) {
    FLeft = std::min(FLeft, X);
    FRight = std::max(FRight, X);
    FTop = std::min(FTop, Y);
    FBottom = std::max(FBottom, Y);
  }
  qm::TRect Rect() const { return FRight < FLeft ? qm::TRect{} : qm::TRect{FLeft, FTop, FRight + 1, FBottom + 1}; }

 private:
  int32_t FLeft = INT32_MAX, FTop = INT32_MAX, FRight = INT32_MIN, FBottom = INT32_MIN;
};

qm::TRect Expand(const qm::TRect& R, int32_t By, int32_t W, int32_t H) {
  return {std::max(R.Left - By, 0), std::max(R.Top - By, 0), std::min(R.Right + By, W), std::min(R.Bottom + By, H)};
}

// The bounding box of the pixels of Area.
qm::TRect AreaBox(const qm::TBitmap32& Mask, int Area) {
  const uint32_t color = qm::ColorOfArea(Area);
  TChanged box;
  for (int32_t y = 0; y < Mask.Height(); ++y) {
    const uint32_t* row = Mask.ScanLine(y);
    int32_t x0 = 0, x1 = Mask.Width() - 1;
    while (x0 <= x1 && row[x0] != color) ++x0;
    if (x0 > x1) continue;
    while (row[x1] != color) --x1;
    box.Add(x0, y);
    box.Add(x1, y);
  }
  return box.Rect();
}

// Runs of pixels of one class in a row, X1 inclusive, and the part each belongs to.
struct TRun {
  int32_t Y, X0, X1;
  uint8_t Class;
  uint32_t Part;
};
struct TPart {
  uint8_t Class = 0;
  int64_t Pixels = 0;
  int32_t Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;  // inclusive
};

// The 8-connected parts of equal class inside Box. RowOf(Y, Classes) writes the classes of row
// Y's pixels Box.Left .. Box.Right - 1; pixels of class Skip belong to no part.
template <class TRowOf>
void FindParts(const qm::TRect& Box, uint8_t Skip, TRowOf&& RowOf, std::vector<TRun>& Runs, std::vector<TPart>& Parts) {
  Runs.clear();
  Parts.clear();
  if (IsEmptyRect(Box)) return;
  std::vector<uint8_t> classes(size_t(Box.Width()));
  std::vector<uint32_t> parent;
  const auto root = [&](uint32_t A) {
    while (parent[A] != A) A = parent[A] = parent[parent[A]];
    return A;
  };
  size_t prevBegin = 0, prevEnd = 0;
  for (int32_t y = Box.Top; y < Box.Bottom; ++y) {
    RowOf(y, classes.data());
    const size_t begin = Runs.size();
    for (int32_t i = 0; i < Box.Width();) {
      const uint8_t c = classes[size_t(i)];
      int32_t e = i;
      while (e + 1 < Box.Width() && classes[size_t(e + 1)] == c) ++e;
      if (c != Skip) {
        parent.push_back(uint32_t(Runs.size()));
        Runs.push_back({y, Box.Left + i, Box.Left + e, c, 0});
      }
      i = e + 1;
    }
    const size_t end = Runs.size();
    // Runs of the row above that touch a run, diagonally included, and have its class.
    size_t first = prevBegin;
    for (size_t j = begin; j < end; ++j) {
      const TRun& b = Runs[j];
      while (first < prevEnd && Runs[first].X1 + 1 < b.X0) ++first;
      for (size_t k = first; k < prevEnd && Runs[k].X0 <= b.X1 + 1; ++k)
        if (Runs[k].Class == b.Class) {
          const uint32_t ra = root(uint32_t(k)), rb = root(uint32_t(j));
          if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
        }
    }
    prevBegin = begin;
    prevEnd = end;
  }
  std::vector<uint32_t> partOfRoot(Runs.size(), UINT32_MAX);
  for (size_t i = 0; i < Runs.size(); ++i) {
    const uint32_t r = root(uint32_t(i));
    if (partOfRoot[r] == UINT32_MAX) {
      partOfRoot[r] = uint32_t(Parts.size());
      Parts.emplace_back();
      Parts.back().Class = Runs[i].Class;
    }
    TRun& run = Runs[i];
    run.Part = partOfRoot[r];
    TPart& p = Parts[run.Part];
    p.Pixels += run.X1 - run.X0 + 1;
    p.Left = std::min(p.Left, run.X0);
    p.Right = std::max(p.Right, run.X1);
    p.Top = std::min(p.Top, run.Y);
    p.Bottom = std::max(p.Bottom, run.Y);
  }
}

// Marks with 2 the holes of the taken pixels (1) inside Box that are smaller than HoleSize;
// Taken covers a picture W pixels wide. Returns whether there was any.
bool MarkHoles(std::vector<uint8_t>& Taken, int32_t W, const qm::TRect& Box, int32_t HoleSize) {
  if (HoleSize <= 0 || IsEmptyRect(Box)) return false;
  std::vector<TRun> runs;
  std::vector<TPart> parts;
  FindParts(
      Box, 1,
      [&](int32_t Y, uint8_t* Classes) {
        const uint8_t* t = Taken.data() + size_t(Y) * size_t(W) + size_t(Box.Left);
        for (int32_t i = 0; i < Box.Width(); ++i) Classes[i] = t[i] ? 1 : 0;
      },
      runs, parts);
  bool any = false;
  for (const TRun& r : runs) {
    const TPart& p = parts[r.Part];
    // A piece that reaches the box's edge reaches the picture's edge past it.
    if (p.Left == Box.Left || p.Top == Box.Top || p.Right == Box.Right - 1 || p.Bottom == Box.Bottom - 1) continue;
    if (p.Pixels >= HoleSize) continue;
    std::fill(Taken.begin() + ptrdiff_t(size_t(r.Y) * size_t(W) + size_t(r.X0)),
              Taken.begin() + ptrdiff_t(size_t(r.Y) * size_t(W) + size_t(r.X1) + 1), uint8_t(2));
    any = true;
  }
  return any;
}

// Near[i] := whether a seed lies within By pixels (pixel centres, Euclidean) of pixel i, for
// the pixels of a W x H box given row by row; Seed likewise.
void WithinReach(const std::vector<uint8_t>& Seed, int32_t W, int32_t H, int32_t By, std::vector<uint8_t>& Near) {
  // Distances along the row, capped past By: a capped pixel is out of reach either way.
  const uint16_t cap = uint16_t(By + 1);
  std::vector<uint16_t> g(size_t(W) * size_t(H));
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* s = Seed.data() + size_t(y) * size_t(W);
    uint16_t* d = g.data() + size_t(y) * size_t(W);
    uint16_t run = cap;
    for (int32_t x = 0; x < W; ++x) d[x] = run = s[x] ? 0 : uint16_t(std::min<int32_t>(run + 1, cap));
    run = cap;
    for (int32_t x = W - 1; x >= 0; --x) {
      run = s[x] ? 0 : uint16_t(std::min<int32_t>(run + 1, cap));
      d[x] = std::min(d[x], run);
    }
  }
  // Down each column: the lowest of the parabolas f(q) + (p - q)^2, f(q) = g(q)^2.
  Near.assign(size_t(W) * size_t(H), 0);
  const int64_t reach2 = int64_t(By) * By;
  std::vector<int32_t> v(static_cast<size_t>(H));
  std::vector<double> z(static_cast<size_t>(H) + 1);
  std::vector<int64_t> f(static_cast<size_t>(H));
  for (int32_t x = 0; x < W; ++x) {
    bool any = false;
    for (int32_t q = 0; q < H; ++q) {
      const int64_t d = g[size_t(q) * size_t(W) + size_t(x)];
      f[size_t(q)] = d * d;
      any = any || d < cap;
    }
    if (!any) continue;
    int32_t k = 0;
    v[0] = 0;
    z[0] = -1e300;
    z[1] = 1e300;
    // z[0] lies below every crossing, so the search ends at k = 0 at the latest.
    const auto crossing = [&](int32_t Q, int32_t P) {
      return double((f[size_t(Q)] + int64_t(Q) * Q) - (f[size_t(P)] + int64_t(P) * P)) / double(2 * (Q - P));
    };
    for (int32_t q = 1; q < H; ++q) {
      double s = crossing(q, v[size_t(k)]);
      while (s <= z[size_t(k)]) s = crossing(q, v[size_t(--k)]);
      ++k;
      v[size_t(k)] = q;
      z[size_t(k)] = s;
      z[size_t(k) + 1] = 1e300;
    }
    k = 0;
    for (int32_t q = 0; q < H; ++q) {
      while (z[size_t(k) + 1] < q) ++k;
      const int64_t p = v[size_t(k)], dq = q - p;
      Near[size_t(q) * size_t(W) + size_t(x)] = f[size_t(p)] + dq * dq <= reach2;
    }
  }
}

}  // namespace

qm::TRect FillClosingHoles(qm::TBitmap32& Mask, const qm::TBitmap32& Picture, TPoint Seed, int32_t Tolerance,
                           int32_t HoleSize, int Area) {
  if (!PaintArea(Area) || Picture.Width() != Mask.Width() || Picture.Height() != Mask.Height()) return {};
  std::vector<uint8_t> taken;
  const qm::TRect box = SimilarRegion(Picture, Seed, Tolerance, taken);
  qm::TRect changed = PaintTaken(Mask, taken, box, Area, false);
  if (MarkHoles(taken, Mask.Width(), box, HoleSize)) {
    for (int32_t y = box.Top; y < box.Bottom; ++y) {
      uint8_t* t = taken.data() + size_t(y) * size_t(Mask.Width());
      for (int32_t x = box.Left; x < box.Right; ++x) t[x] = t[x] == 2;
    }
    changed = UnionRect(changed, PaintTaken(Mask, taken, box, Area, true));
  }
  return changed;
}

qm::TRect SelectByColour(qm::TBitmap32& Mask, const qm::TBitmap32& Picture, TPoint Seed, int32_t Tolerance,
                         int32_t HoleSize, int Area) {
  if (!PaintArea(Area) || Picture.Width() != Mask.Width() || Picture.Height() != Mask.Height()) return {};
  std::vector<uint8_t> taken;
  const qm::TRect box = SimilarEverywhere(Picture, Seed, Tolerance, taken);
  if (IsEmptyRect(box)) return {};
  const uint32_t color = qm::ColorOfArea(Area);
  const int32_t w = Mask.Width();
  // Other areas' pixels are not selected, so they may sit in a hole that closes round them.
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    uint8_t* t = taken.data() + size_t(y) * size_t(w);
    const uint32_t* m = Mask.ScanLine(y);
    for (int32_t x = box.Left; x < box.Right; ++x)
      if (t[x] && m[x] != color && qm::AreaOfColor(m[x]) != 0) t[x] = 0;
  }
  MarkHoles(taken, w, box, HoleSize);
  return PaintTaken(Mask, taken, box, Area, true);
}

qm::TRect GrowArea(qm::TBitmap32& Mask, int Area, int32_t By) {
  if (!PaintArea(Area) || By <= 0) return {};
  By = std::min(By, MaxBy);
  const qm::TRect area = AreaBox(Mask, Area);
  if (IsEmptyRect(area)) return {};
  const qm::TRect box = Expand(area, By, Mask.Width(), Mask.Height());
  const int32_t bw = box.Width(), bh = box.Height();
  const uint32_t color = qm::ColorOfArea(Area);
  std::vector<uint8_t> seed(size_t(bw) * size_t(bh)), near;
  for (int32_t y = 0; y < bh; ++y) {
    const uint32_t* m = Mask.ScanLine(box.Top + y) + box.Left;
    for (int32_t x = 0; x < bw; ++x) seed[size_t(y) * size_t(bw) + size_t(x)] = m[x] == color;
  }
  WithinReach(seed, bw, bh, By, near);
  TChanged changed;
  for (int32_t y = 0; y < bh; ++y) {
    uint32_t* m = Mask.ScanLine(box.Top + y) + box.Left;
    for (int32_t x = 0; x < bw; ++x)
      if (near[size_t(y) * size_t(bw) + size_t(x)] && qm::AreaOfColor(m[x]) == 0) {
        m[x] = color;
        changed.Add(box.Left + x, box.Top + y);
      }
  }
  return changed.Rect();
}

qm::TRect ShrinkArea(qm::TBitmap32& Mask, int Area, int32_t By) {
  if (!PaintArea(Area) || By <= 0) return {};
  By = std::min(By, MaxBy);
  const qm::TRect area = AreaBox(Mask, Area);
  if (IsEmptyRect(area)) return {};
  // Unpainted pixels further than By from the area cannot reach it.
  const qm::TRect box = Expand(area, By, Mask.Width(), Mask.Height());
  const int32_t bw = box.Width(), bh = box.Height();
  const uint32_t color = qm::ColorOfArea(Area);
  std::vector<uint8_t> seed(size_t(bw) * size_t(bh)), near;
  for (int32_t y = 0; y < bh; ++y) {
    const uint32_t* m = Mask.ScanLine(box.Top + y) + box.Left;
    for (int32_t x = 0; x < bw; ++x) seed[size_t(y) * size_t(bw) + size_t(x)] = qm::AreaOfColor(m[x]) == 0;
  }
  WithinReach(seed, bw, bh, By, near);
  TChanged changed;
  for (int32_t y = 0; y < bh; ++y) {
    uint32_t* m = Mask.ScanLine(box.Top + y) + box.Left;
    for (int32_t x = 0; x < bw; ++x)
      if (near[size_t(y) * size_t(bw) + size_t(x)] && m[x] == color) {
        m[x] = 0;
        changed.Add(box.Left + x, box.Top + y);
      }
  }
  return changed.Rect();
}

qm::TRect SmoothEdge(qm::TBitmap32& Mask, int Area, int32_t Radius) {
  if (!PaintArea(Area) || Radius <= 0) return {};
  const int32_t r = std::min(Radius, MaxRadius);
  const qm::TRect area = AreaBox(Mask, Area);
  if (IsEmptyRect(area)) return {};
  // Pixels further than r from the area see none of it; their windows reach r further.
  const qm::TRect box = Expand(area, 2 * r, Mask.Width(), Mask.Height());
  const int32_t bw = box.Width(), bh = box.Height();
  const uint32_t color = qm::ColorOfArea(Area);
  // 1 the area, 0 no area, 2 another area (neither counted nor changed). Read from this copy,
  // so that the mask can be written as the rows go.
  std::vector<uint8_t> cls(size_t(bw) * size_t(bh));
  for (int32_t y = 0; y < bh; ++y) {
    const uint32_t* m = Mask.ScanLine(box.Top + y) + box.Left;
    for (int32_t x = 0; x < bw; ++x) {
      const int a = qm::AreaOfColor(m[x]);
      cls[size_t(y) * size_t(bw) + size_t(x)] = m[x] == color ? 1 : a == 0 ? 0 : 2;
    }
  }
  // Per column, the counts of area pixels and of counted pixels over the window's rows.
  std::vector<int32_t> colArea(size_t(bw), 0), colCounted(size_t(bw), 0);
  const auto addRow = [&](int32_t Y, int32_t Sign) {
    if (Y < 0 || Y >= bh) return;
    const uint8_t* c = cls.data() + size_t(Y) * size_t(bw);
    for (int32_t x = 0; x < bw; ++x) {
      colArea[size_t(x)] += Sign * (c[x] == 1);
      colCounted[size_t(x)] += Sign * (c[x] != 2);
    }
  };
  for (int32_t y = 0; y < r; ++y) addRow(y, 1);
  TChanged changed;
  for (int32_t y = 0; y < bh; ++y) {
    addRow(y + r, 1);
    addRow(y - r - 1, -1);
    const uint8_t* c = cls.data() + size_t(y) * size_t(bw);
    uint32_t* m = Mask.ScanLine(box.Top + y) + box.Left;
    int32_t inArea = 0, counted = 0;
    for (int32_t x = 0; x < std::min(r, bw); ++x) inArea += colArea[size_t(x)], counted += colCounted[size_t(x)];
    for (int32_t x = 0; x < bw; ++x) {
      if (x + r < bw) inArea += colArea[size_t(x + r)], counted += colCounted[size_t(x + r)];
      if (x - r - 1 >= 0) inArea -= colArea[size_t(x - r - 1)], counted -= colCounted[size_t(x - r - 1)];
      if (c[x] == 1 && 2 * inArea < counted) {
        m[x] = 0;
        changed.Add(box.Left + x, box.Top + y);
      } else if (c[x] == 0 && 2 * inArea > counted) {
        m[x] = color;
        changed.Add(box.Left + x, box.Top + y);
      }
    }
  }
  return changed.Rect();
}

namespace {

// The largest part of an area (the first found of equal ones) and where it begins.
struct TMainPart {
  int64_t Pixels = 0;
  int32_t Top = 0;
};

// A speck: a part of fewer than 1 % of the main part's pixels, or a smaller part lying wholly
// above the main part (it lifts the axis off the main part whatever its size).
bool IsSpeck(const TPart& P, const TMainPart& Main) {
  return P.Pixels * 100 < Main.Pixels || (P.Pixels < Main.Pixels && P.Bottom < Main.Top);
}

void FindAreaParts(const qm::TBitmap32& Mask, std::vector<TRun>& Runs, std::vector<TPart>& Parts) {
  FindParts(
      qm::TRect{0, 0, Mask.Width(), Mask.Height()}, 0,
      [&](int32_t Y, uint8_t* Classes) {
        const uint32_t* m = Mask.ScanLine(Y);
        for (int32_t x = 0; x < Mask.Width(); ++x) Classes[x] = uint8_t(qm::AreaOfColor(m[x]));
      },
      Runs, Parts);
}

}  // namespace

std::array<TAreaShape, 4> AreaShapes(const qm::TBitmap32& Mask) {
  std::array<TAreaShape, 4> shapes{};
  std::vector<TRun> runs;
  std::vector<TPart> parts;
  FindAreaParts(Mask, runs, parts);
  std::array<TMainPart, 4> main{};
  for (const TPart& p : parts)
    if (p.Pixels > main[p.Class - 1u].Pixels) main[p.Class - 1u] = {p.Pixels, p.Top};
  for (const TPart& p : parts) {
    TAreaShape& s = shapes[p.Class - 1u];
    s.Pixels += p.Pixels;
    ++s.Parts;
    s.AxisRow = s.AxisRow < 0 ? p.Top : std::min(s.AxisRow, p.Top);
    if (IsSpeck(p, main[p.Class - 1u])) {
      ++s.Specks;
      s.SpeckPixels += p.Pixels;
    } else {
      s.BodyAxisRow = s.BodyAxisRow < 0 ? p.Top : std::min(s.BodyAxisRow, p.Top);
    }
  }
  return shapes;
}

qm::TRect RemoveSpecks(qm::TBitmap32& Mask, int Area) {
  if (!PaintArea(Area)) return {};
  std::vector<TRun> runs;
  std::vector<TPart> parts;
  FindAreaParts(Mask, runs, parts);
  TMainPart main;
  for (const TPart& p : parts)
    if (p.Class == Area && p.Pixels > main.Pixels) main = {p.Pixels, p.Top};
  TChanged changed;
  for (const TRun& r : runs) {
    const TPart& p = parts[r.Part];
    if (p.Class != Area || !IsSpeck(p, main)) continue;
    uint32_t* row = Mask.ScanLine(r.Y);
    std::fill(row + r.X0, row + r.X1 + 1, 0u);
    changed.Add(r.X0, r.Y);
    changed.Add(r.X1, r.Y);
  }
  return changed.Rect();
}

}  // namespace qzstudio
