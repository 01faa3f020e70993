#include "render/uAnimEngine.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/uClock.h"
#include "base/uMath.h"
#include "base/uRandom.h"
#include "gfx/uDraw.h"
#include "gfx/uLargePages.h"
#include "project/uCommonConst.h"

namespace qm {

namespace {

// A if Take else B, without a branch: both words are read, so the row loops vectorize.
inline uint32_t Select(bool Take, uint32_t A, uint32_t B) {
  const uint32_t m = 0u - static_cast<uint32_t>(Take);
  return (A & m) | (B & ~m);
}

}  // namespace

TAnimEngine::TAnimEngine() = default;
TAnimEngine::~TAnimEngine() = default;

void TAnimEngine::SetProject(TProject& P) {
  Project = &P;
  Background = &P.Background;
  Mask = &P.Mask;
  for (int a = 0; a < 4; ++a) WaveParams[static_cast<size_t>(a)] = &P.GetWaveParam(a);
  Objects = &P.Objects;
  Speed = P.Speed;
}

void TAnimEngine::Start() {
  if (!Project) return;
  LastTick = GetTickCount();
  FrameWidth = Background->Width();
  FrameHeight = Background->Height();
  // The water starts as the picture; each frame's pass writes only the areas over it.
  if (WaterOverBackground) {
    FWater = Background;
    WaterBitmap = TBitmap32();
  } else {
    FWater = &WaterBitmap;
    WaterBitmap.Assign(*Background);
  }
  // A overlay left on from an earlier run draws into FrameBitmap until the caller's
  // SetWeather replaces it, so the buffer must have the new size then too. The first frame
  // copies the whole water picture into it (nothing is known of it yet), so no zeros first.
  if (Project->Weather.Kind > 0 || HasObjects() || WeatherOn) FrameBitmap.SetSizeForOverwrite(FrameWidth, FrameHeight);
  Randomize();
  Phase = {};

  PrepareWater();

  PictureBudgetNote.clear();
  if (Objects) {
    // Measured from the headers before any picture is decoded; the output is the frame.
    PictureBudgetNote = Objects->ApplyPictureBudget(ScenePictureBudget(FrameWidth, FrameHeight));
    for (int32_t i = 0; i < Objects->Count(); ++i) {
      if (BetweenObjects && !BetweenObjects()) break;
      TAnimObject* o = Objects->Items(i);
      {
        std::lock_guard<std::mutex> lock(o->Lock());
        o->FFrameRect = TRect{0, 0, FrameWidth, FrameHeight};
        o->FSceneWidth = Project->Width;
        o->FSceneHeight = Project->Height;
      }
      o->StartObject();
    }
  }

  ReserveDrawn();
  // Nothing is rendered here: the first RenderFrame computes every row and copies the whole
  // water picture anyway, and its phases count from LastTick above.
  std::fill(FRowKeys.begin(), FRowKeys.end(), NoKey);
  FKeysValid = false;
  FFrameKnown = false;
  FChangesKnown = false;
  FLastOutput = nullptr;
}

void TAnimEngine::PrepareWater() {
  HasMirror = false;
  for (const TWaveParam* p : WaveParams) HasMirror = HasMirror || p->Mirror != 0;

  const size_t h = static_cast<size_t>(FrameHeight);
  MaskRows.assign(h, nullptr);
  SourceRows.assign(h, nullptr);
  WaterRows.assign(h, nullptr);
  // A mask left at its own size by the fit is read as if scaled by nearest neighbour: its
  // rows and columns are those ScaleNearest would take.
  const bool scaled = Project->MaskScaleWidth > 0 && Project->MaskScaleHeight > 0 && !Mask->Empty();
  std::vector<int32_t> maskRowOf;
  if (scaled) {
    NearestIndices(Mask->Height(), Project->MaskScaleHeight, maskRowOf);
    NearestIndices(Mask->Width(), Project->MaskScaleWidth, MaskColumns);
  } else {
    MaskColumns.clear();
  }
  MaskWidth = scaled ? Project->MaskScaleWidth : Mask->Width();
  const int32_t maskHeight = scaled ? Project->MaskScaleHeight : Mask->Height();
  for (int32_t y = 0; y < FrameHeight; ++y) {
    const size_t i = static_cast<size_t>(y);
    // A mask smaller than the picture leaves the rest outside every area.
    if (y < maskHeight) MaskRows[i] = Mask->ScanLine(scaled ? maskRowOf[i] : y);
    SourceRows[i] = Background->ScanLine(y);
    WaterRows[i] = FWater->ScanLine(y);
  }

  BuildAreaMap();
  // The area map holds all the mask has to tell: the mask is not read after this.
  MaskRows.clear();
  std::vector<int32_t>().swap(MaskColumns);
  // Over the background, the rows the pass reads from are kept aside as they are now.
  if (HasMirror || FWater == Background) BuildMirror();
  else {
    MirrorBitmap.SetSize(0, 0);
    MirrorRows.clear();
  }
  BuildJitter();
}

void TAnimEngine::RebuildWater() {
  if (!Project || Background->Width() != FrameWidth || Background->Height() != FrameHeight) return;
  // The background holds the water: the tables cannot be built from it again.
  if (FWater == Background) return;
  PrepareWater();
  // Areas painted out keep their last waved pixels in the water picture until it is the
  // background again.
  WaterBitmap.Assign(*Background);
  ReserveDrawn();
  std::fill(FRowKeys.begin(), FRowKeys.end(), NoKey);
  FKeysValid = false;
}

void TAnimEngine::ReserveDrawn() {
  size_t n = Objects ? static_cast<size_t>(std::max(Objects->Count(), 0)) : 0;
  FObjectPictures.resize(n);
  if (Snow) n += Snow->Flakes.size();
  if (Rain) n += Rain->Drops.size();
  FDrawn.Reserve(n, FrameBitmap.Width(), FrameBitmap.Height());
  FDrawnBefore.Reserve(n, FrameBitmap.Width(), FrameBitmap.Height());
  FChanges.Reserve(std::max(FWaterSpans.size(), FWaterRects.size()) + 2 * n, FWater->Width(), FWater->Height());
  FFrameKnown = false;
  FChangesKnown = false;
  FLastOutput = nullptr;
}

void TAnimEngine::ListWaterChanges() {
  // The spans of the rows this frame computed; a row with the same spans as the row above,
  // also computed, lengthens that row's rectangles.
  bool above = false;
  for (int32_t y = 0; y < FrameHeight; ++y) {
    const size_t i = static_cast<size_t>(y);
    const uint32_t b = FRowSpans[i], e = FRowSpans[i + 1];
    if (!FRowChanged[i] || b == e) {
      above = false;
      continue;
    }
    bool same = above && e - b == b - FRowSpans[i - 1];
    for (uint32_t k = 0; same && k < e - b; ++k)
      same = FWaterSpans[b + k].X0 == FWaterSpans[FRowSpans[i - 1] + k].X0 &&
             FWaterSpans[b + k].X1 == FWaterSpans[FRowSpans[i - 1] + k].X1;
    if (same)
      FChanges.GrowLast(e - b);
    else
      for (uint32_t k = b; k < e; ++k) FChanges.Add(FWaterSpans[k].X0, y, FWaterSpans[k].X1, int64_t(y) + 1);
    above = true;
  }
}

void TAnimEngine::ListChanges(bool Reused, const TBitmap32* Previous, const TRectList& Before) {
  const TBitmap32& out = GetOutputBitmap();
  FLastOutput = &out;
  if (Previous != &out || out.Width() != FChanges.Width() || out.Height() != FChanges.Height()) return;
  const bool composed = &out == &FrameBitmap;
  if (composed && !Reused) return;
  FChanges.Clear();
  if (FRowsKeyed)
    ListWaterChanges();
  else
    for (const TRect& r : FWaterRects) FChanges.Add(r.Left, r.Top, r.Right, r.Bottom);
  if (composed) {
    for (size_t i = 0; i < Before.Count(); ++i) FChanges.Add(Before[i].Left, Before[i].Top, Before[i].Right, Before[i].Bottom);
    for (size_t i = 0; i < FDrawn.Count(); ++i) FChanges.Add(FDrawn[i].Left, FDrawn[i].Top, FDrawn[i].Right, FDrawn[i].Bottom);
    if (FDrawn.Overflow()) return;
  }
  FChangesKnown = !FChanges.Overflow();
}

void TAnimEngine::SetWeather(bool On) {
  WeatherOn = On;
  Snow.reset();
  Rain.reset();
  FFrameKnown = false;
  FChangesKnown = false;
  FLastOutput = nullptr;
  if (!On || !Project) return;
  // Weather switched on after Start (an editor's preview) draws into a frame of its own too.
  if (FrameWidth > 0 && FrameHeight > 0) FrameBitmap.SetSize(FrameWidth, FrameHeight);
  const TWeatherParam& w = Project->Weather;
  if (w.Kind == 1) {
    Snow = std::make_unique<TSnow>();
    Snow->Bitmap = &FrameBitmap;
    Snow->Drawn = &FDrawn;
    Snow->SetCount(w.Count);
    Snow->Reset();
  } else if (w.Kind == 2) {
    Rain = std::make_unique<TRain>();
    Rain->Bitmap = &FrameBitmap;
    Rain->Drawn = &FDrawn;
    Rain->SetCount(w.Count);
    Rain->Reset();
  }
  ReserveDrawn();
}

TBitmap32& TAnimEngine::GetOutputBitmap() { return (WeatherOn || HasObjects()) ? FrameBitmap : *FWater; }

void TAnimEngine::BuildMirror() {
  // The mirror picture differs from the background only in the rows of its mirrored areas
  // (from the top row of the highest to the bottom row of the lowest); only those are kept,
  // and the other rows read the background itself. When the pass writes into the background,
  // every row it reads from must be kept: the rows of all the areas, since the pass takes a
  // pixel only from a place inside the area it writes.
  const bool all = FWater == Background;
  int32_t first = FrameHeight, last = -1;
  for (size_t a = 0; a < 4; ++a)
    if ((all || WaveParams[a]->Mirror) && TopRow[a] <= BottomRow[a]) {
      first = std::min(first, TopRow[a]);
      last = std::max(last, BottomRow[a]);
    }
  MirrorRows.assign(static_cast<size_t>(FrameHeight), nullptr);
  for (int32_t y = 0; y < FrameHeight; ++y) MirrorRows[static_cast<size_t>(y)] = Background->ScanLine(y);
  if (last < first) {
    MirrorBitmap.SetSize(0, 0);
    return;
  }
  MirrorBitmap.SetSizeForOverwrite(FrameWidth, last - first + 1);
  for (int32_t y = first; y <= last; ++y) {
    uint32_t* out = MirrorBitmap.ScanLine(y - first);
    std::memcpy(out, Background->ScanLine(y), static_cast<size_t>(FrameWidth) * sizeof(uint32_t));
    MirrorRows[static_cast<size_t>(y)] = out;
    const int8_t* area = AreaRow(y);
    for (int32_t x = 0; x < FrameWidth; ++x) {
      const int32_t k = area[x];
      if (k < 0 || !WaveParams[static_cast<size_t>(k)]->Mirror) continue;
      // Mirrored about the area's top edge.
      const int32_t s = 2 * TopRow[static_cast<size_t>(k)] - y - 1;
      if (s >= 0) out[x] = Background->ScanLine(s)[x];
    }
  }
  for (int32_t y = 0; y < FrameHeight; ++y) SourceRows[static_cast<size_t>(y)] = MirrorRows[static_cast<size_t>(y)];
}

void TAnimEngine::BuildAreaMap() {
  TopRow.fill(50000);
  BottomRow.fill(0);
  const size_t cells = static_cast<size_t>(FrameWidth) * static_cast<size_t>(FrameHeight);
  if (AreaMap.size() != cells) {
    // Fresh memory, mapped at once (in large pages where the system has them) before it is
    // first written.
    std::vector<int8_t>().swap(AreaMap);
    AreaMap.reserve(cells);
    MapFreshBuffer(AreaMap.data(), cells * sizeof(int8_t));
  }
  AreaMap.assign(cells, int8_t(-1));
  FRuns.clear();
  FRowRuns.assign(static_cast<size_t>(FrameHeight) + 1, 0);
  const int32_t mw = std::min(FrameWidth, MaskWidth);
  // A scaled mask's row, gathered once for the frame rows that share its source row.
  std::vector<uint32_t> gathered(MaskColumns.empty() ? 0 : static_cast<size_t>(mw));
  const uint32_t* gatheredFrom = nullptr;
  for (int32_t y = 0; y < FrameHeight; ++y) {
    FRowRuns[static_cast<size_t>(y)] = static_cast<uint32_t>(FRuns.size());
    const uint32_t* mask = MaskRows[static_cast<size_t>(y)];
    if (!mask) continue;
    if (!MaskColumns.empty()) {
      if (mask != gatheredFrom) {
        for (int32_t x = 0; x < mw; ++x) gathered[static_cast<size_t>(x)] = mask[MaskColumns[static_cast<size_t>(x)]];
        gatheredFrom = mask;
      }
      mask = gathered.data();
    }
    int8_t* row = AreaMap.data() + static_cast<size_t>(y) * static_cast<size_t>(FrameWidth);
    for (int32_t x = 0; x < mw; ++x) {
      const int k = AreaOfColor(mask[x]);
      row[x] = static_cast<int8_t>(k - 1);
      if (k == 0) continue;
      const size_t a = static_cast<size_t>(k - 1);
      TopRow[a] = std::min(TopRow[a], y);
      BottomRow[a] = std::max(BottomRow[a], y);
      if (x > 0 && row[x - 1] == k - 1)
        FRuns.back().X1 = x + 1;
      else
        FRuns.push_back(TRun{x, x + 1, k - 1});
    }
  }
  FRowRuns[static_cast<size_t>(FrameHeight)] = static_cast<uint32_t>(FRuns.size());
  BuildWaterSpans();
  JoinWaterRects();
}

void TAnimEngine::BuildJitter() {
  for (size_t a = 0; a < 4; ++a) {
    const int32_t range = WaveParams[a]->JitterRange;
    std::vector<int32_t>& j = Jitter[a];
    j.assign(static_cast<size_t>(FrameWidth), 0);
    bool any = false;
    if (range > 0)
      for (int32_t& t : j) {
        t = Random(range);
        any = any || t != 0;
      }
    FJittered[a] = any;
    FJitterMax[a] = j.empty() ? 0 : *std::max_element(j.begin(), j.end());
  }
  // Room for the rows of every shift of a small jitter range, taken here and not per frame.
  FShiftRows.resize(64);
  BuildWaterSpans();
  JoinWaterRects();
}

void TAnimEngine::JoinWaterRects() {
  FWaterRects.clear();
  // Rectangles that reach the row before, in the order of their columns.
  std::vector<size_t> open, next;
  const int32_t rows = static_cast<int32_t>(FRowSpans.size()) - 1;
  for (int32_t y = 0; y < rows; ++y) {
    next.clear();
    size_t j = 0;
    for (uint32_t i = FRowSpans[static_cast<size_t>(y)]; i < FRowSpans[static_cast<size_t>(y) + 1]; ++i) {
      const TSpan& s = FWaterSpans[i];
      while (j < open.size() && FWaterRects[open[j]].Left < s.X0) ++j;
      if (j < open.size() && FWaterRects[open[j]].Left == s.X0 && FWaterRects[open[j]].Right == s.X1) {
        FWaterRects[open[j]].Bottom = y + 1;
        next.push_back(open[j++]);
      } else {
        next.push_back(FWaterRects.size());
        FWaterRects.push_back(TRect{s.X0, y, s.X1, y + 1});
      }
    }
    open.swap(next);
  }
}

void TAnimEngine::BuildWaterSpans() {
  // A run of row y writes row y, or with jitter the rows up to its largest shift above.
  const int32_t rows = static_cast<int32_t>(FRowRuns.size()) - 1;
  auto depth = [&](const TRun& Run) -> int64_t {
    return FJittered[static_cast<size_t>(Run.Area)] ? FJitterMax[static_cast<size_t>(Run.Area)] : 0;
  };
  int64_t pieces = 0;
  for (int32_t y = 0; y < rows; ++y)
    for (uint32_t i = FRowRuns[static_cast<size_t>(y)]; i < FRowRuns[static_cast<size_t>(y) + 1]; ++i)
      pieces += std::min<int64_t>(depth(FRuns[i]), y) + 1;
  FRowSpans.assign(static_cast<size_t>(std::max(rows, 0)) + 1, 0);
  FWaterSpans.clear();
  FSpanDepth = 0;
  for (size_t a = 0; a < 4; ++a)
    if (FJittered[a]) FSpanDepth = std::max(FSpanDepth, std::min(FJitterMax[a], std::max(rows, 0)));
  FRowKeys.assign(static_cast<size_t>(std::max(rows, 0)) * 4, NoKey);
  FRowChanged.assign(static_cast<size_t>(std::max(rows, 0)), 1);
  FJitterReach.assign(static_cast<size_t>(std::max(rows, 0)), 0);
  {
    // Rows [y - depth, y] of every jittered run, counted as starts and ends.
    std::vector<int32_t> edge(static_cast<size_t>(std::max(rows, 0)) + 1, 0);
    for (int32_t y = 0; y < rows; ++y)
      for (uint32_t i = FRowRuns[static_cast<size_t>(y)]; i < FRowRuns[static_cast<size_t>(y) + 1]; ++i)
        if (FJittered[static_cast<size_t>(FRuns[i].Area)]) {
          ++edge[static_cast<size_t>(y - std::min<int64_t>(depth(FRuns[i]), y))];
          --edge[static_cast<size_t>(y) + 1];
        }
    int32_t open = 0;
    for (int32_t y = 0; y < rows; ++y) {
      open += edge[static_cast<size_t>(y)];
      FJitterReach[static_cast<size_t>(y)] = open > 0;
    }
  }
  if (rows <= 0) return;
  if (pieces > 4 * int64_t(rows) + 4 * static_cast<int64_t>(FRuns.size())) {
    // Deep jitter: mark every row reached from its first to its last written column.
    std::vector<TSpan> box(static_cast<size_t>(rows), TSpan{FrameWidth, 0});
    for (int32_t y = 0; y < rows; ++y)
      for (uint32_t i = FRowRuns[static_cast<size_t>(y)]; i < FRowRuns[static_cast<size_t>(y) + 1]; ++i) {
        const TRun& run = FRuns[i];
        const int32_t top = static_cast<int32_t>(y - std::min<int64_t>(depth(run), y));
        for (int32_t r = top; r <= y; ++r) {
          TSpan& b = box[static_cast<size_t>(r)];
          b.X0 = std::min(b.X0, run.X0);
          b.X1 = std::max(b.X1, run.X1);
        }
      }
    for (int32_t y = 0; y < rows; ++y) {
      FRowSpans[static_cast<size_t>(y)] = static_cast<uint32_t>(FWaterSpans.size());
      const TSpan& b = box[static_cast<size_t>(y)];
      if (b.X0 < b.X1) FWaterSpans.push_back(b);
    }
    FRowSpans[static_cast<size_t>(rows)] = static_cast<uint32_t>(FWaterSpans.size());
    return;
  }
  struct TPiece {
    int32_t Y, X0, X1;
  };
  std::vector<TPiece> all;
  all.reserve(static_cast<size_t>(pieces));
  for (int32_t y = 0; y < rows; ++y)
    for (uint32_t i = FRowRuns[static_cast<size_t>(y)]; i < FRowRuns[static_cast<size_t>(y) + 1]; ++i) {
      const TRun& run = FRuns[i];
      for (int32_t r = static_cast<int32_t>(y - std::min<int64_t>(depth(run), y)); r <= y; ++r)
        all.push_back(TPiece{r, run.X0, run.X1});
    }
  std::sort(all.begin(), all.end(),
            [](const TPiece& a, const TPiece& b) { return a.Y != b.Y ? a.Y < b.Y : a.X0 < b.X0; });
  size_t k = 0;
  for (int32_t y = 0; y < rows; ++y) {
    FRowSpans[static_cast<size_t>(y)] = static_cast<uint32_t>(FWaterSpans.size());
    for (; k < all.size() && all[k].Y == y; ++k) {
      if (FWaterSpans.size() > FRowSpans[static_cast<size_t>(y)] && all[k].X0 <= FWaterSpans.back().X1)
        FWaterSpans.back().X1 = std::max(FWaterSpans.back().X1, all[k].X1);
      else
        FWaterSpans.push_back(TSpan{all[k].X0, all[k].X1});
    }
  }
  FRowSpans[static_cast<size_t>(rows)] = static_cast<uint32_t>(FWaterSpans.size());
}

bool TAnimEngine::FrameReusable() const {
  return FFrameKnown && FRowChanged.size() == static_cast<size_t>(FrameHeight) && !WholeFrameCopies && !FDrawn.Overflow() && FrameBitmap.Width() == FrameWidth &&
         FrameBitmap.Height() == FrameHeight && FDrawn.Width() == FrameBitmap.Width() &&
         FDrawn.Height() == FrameBitmap.Height() && FRowSpans.size() == static_cast<size_t>(FrameBitmap.Height()) + 1;
}

void TAnimEngine::RestoreDrawn() {
  for (size_t i = 0; i < FDrawn.Count(); ++i) {
    const TRect& r = FDrawn[i];
    const size_t bytes = static_cast<size_t>(r.Right - r.Left) * sizeof(uint32_t);
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      std::memcpy(FrameBitmap.ScanLine(y) + r.Left, WaterRows[static_cast<size_t>(y)] + r.Left, bytes);
  }
}

void TAnimEngine::CopyWaterSpans(int32_t Y) {
  uint32_t i = FRowSpans[static_cast<size_t>(Y)];
  const uint32_t end = FRowSpans[static_cast<size_t>(Y) + 1];
  if (i == end) return;
  uint32_t* dst = FrameBitmap.ScanLine(Y);
  const uint32_t* src = WaterRows[static_cast<size_t>(Y)];
  for (; i < end; ++i) {
    const TSpan& s = FWaterSpans[i];
    std::memcpy(dst + s.X0, src + s.X0, static_cast<size_t>(s.X1 - s.X0) * sizeof(uint32_t));
  }
}

void TAnimEngine::CopyWholeWater() {
  const int32_t w = std::min(FWater->Width(), FrameBitmap.Width());
  const int32_t h = std::min(FWater->Height(), FrameBitmap.Height());
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(FrameBitmap.ScanLine(y), FWater->ScanLine(y), static_cast<size_t>(w) * sizeof(uint32_t));
}

void TAnimEngine::PrepareWave() {
  // The unperturbed amplitude and frequency of every area.
  for (size_t a = 0; a < 4; ++a) {
    const TWaveParam& p = *WaveParams[a];
    if (HasWave(static_cast<int>(a))) {
      Amp[a] = p.Amplitude;
      Freq[a] = p.WaveCount / (360.0 / p.WaveAngle);
    } else {
      Amp[a] = 0;
      Freq[a] = 0;
    }
  }
  PreparePerspective();
}

void TAnimEngine::PreparePerspective() {
  for (size_t a = 0; a < 4; ++a) {
    const TWaveParam& p = *WaveParams[a];
    if (!p.Perspective || !HasWave(static_cast<int>(a))) continue;
    Amp[a] = 0;
    const double f0 = Freq[a];
    if (TopRow[a] != BottomRow[a]) {
      const double rows = static_cast<double>(BottomRow[a]) - TopRow[a];
      AmpStep[a] = p.Amplitude / rows;
      FreqStep[a] = f0 / rows;
    } else {
      AmpStep[a] = p.Amplitude;
      FreqStep[a] = f0;
    }
  }
}

void TAnimEngine::ComputeRowOffsets(int32_t Y) {
  for (size_t a = 0; a < 4; ++a) {
    if (Y < TopRow[a] || Y > BottomRow[a]) continue;
    const TWaveParam& p = *WaveParams[a];
    if (!HasWave(static_cast<int>(a))) {
      VOff[a] = 0;
      HOff[a] = 0;
      continue;
    }
    if (p.Perspective) {
      Amp[a] = Amp[a] + AmpStep[a];
      Freq[a] = Freq[a] - 0.8 * FreqStep[a];
    }
    const int64_t t = Round(static_cast<double>(FrameHeight - Y) * Freq[a] * 360 / FrameHeight + Phase[a]);
    // Each offset is used only when its wave is on, so the other cosine is skipped.
    VOff[a] = p.VertWave ? Round32(Amp[a] * CosDeg(static_cast<double>(t % p.WaveAngle))) : 0;
    HOff[a] = p.HorzWave ? Round32(Amp[a] * CosDeg(static_cast<double>(t % 360))) : 0;
  }
}

bool TAnimEngine::RowMoved(int32_t Y) {
  bool moved = false;
  const uint32_t end = FRowRuns[static_cast<size_t>(Y) + 1];
  for (uint32_t i = FRowRuns[static_cast<size_t>(Y)]; i < end; ++i) {
    const size_t k = static_cast<size_t>(FRuns[i].Area);
    const TWaveParam& p = *WaveParams[k];
    const int32_t r = p.VertWave ? static_cast<int32_t>(Clamp<int64_t>(int64_t(Y) + VOff[k], 0, FrameHeight - 1)) : Y;
    const int32_t h = p.HorzWave ? HOff[k] : 0;
    const uint64_t key = uint64_t(static_cast<uint32_t>(r)) << 32 | static_cast<uint32_t>(h);
    uint64_t& old = FRowKeys[static_cast<size_t>(Y) * 4 + k];
    moved = moved || old != key;
    old = key;
  }
  return moved;
}

void TAnimEngine::ApplyWaterRow(int32_t Y) {
  const uint32_t end = FRowRuns[static_cast<size_t>(Y) + 1];
  for (uint32_t i = FRowRuns[static_cast<size_t>(Y)]; i < end; ++i) {
    const TRun& run = FRuns[i];
    if (FJittered[static_cast<size_t>(run.Area)])
      ApplyJitteredRun(Y, run);
    else
      ApplyRun(Y, run);
  }
}

// Without jitter the destination row is Y itself and the source row is the same for the
// whole run, so the run splits into at most three parts: columns whose source column is
// clamped to the left edge, columns shifted by HOff, and columns clamped to the right edge.
void TAnimEngine::ApplyRun(int32_t Y, const TRun& Run) {
  const size_t k = static_cast<size_t>(Run.Area);
  const int8_t kk = static_cast<int8_t>(Run.Area);
  const TWaveParam& p = *WaveParams[k];
  const int64_t last = FrameHeight - 1;
  const int32_t r = p.VertWave ? static_cast<int32_t>(Clamp<int64_t>(int64_t(Y) + VOff[k], 0, last)) : Y;
  const int64_t h = p.HorzWave ? HOff[k] : 0;
  const int8_t* areaC = AreaRow(Y);
  const int8_t* areaR = AreaRow(r);
  const uint32_t* src = SourceRows[static_cast<size_t>(r)];
  uint32_t* dst = WaterRows[static_cast<size_t>(Y)];
  const int32_t x0 = Run.X0, x1 = Run.X1;

  if (h == 0) {
    // Every destination column is in the area by construction of the run.
    if (r == Y) {
      std::memcpy(dst + x0, src + x0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
    } else {
      for (int32_t x = x0; x < x1; ++x) dst[x] = Select(areaR[x] == kk, src[x], dst[x]);
    }
    return;
  }

  const int32_t xa = static_cast<int32_t>(Clamp<int64_t>(-h, x0, x1));
  const int32_t xb = static_cast<int32_t>(Clamp<int64_t>(int64_t(FrameWidth) - h, x0, x1));
  const int32_t lastCol = FrameWidth - 1;
  if (xa > x0 && areaC[0] == kk && areaR[0] == kk) std::fill(dst + x0, dst + xa, src[0]);
  if (xb > xa) {
    // Here 0 <= x + shift < FrameWidth.
    const int32_t shift = static_cast<int32_t>(h);
    if (r == Y) {
      for (int32_t x = xa; x < xb; ++x) dst[x] = Select(areaC[x + shift] == kk, src[x + shift], dst[x]);
    } else {
      for (int32_t x = xa; x < xb; ++x)
        dst[x] = Select((areaC[x + shift] == kk) & (areaR[x + shift] == kk), src[x + shift], dst[x]);
    }
  }
  if (x1 > xb && areaC[lastCol] == kk && areaR[lastCol] == kk) std::fill(dst + xb, dst + x1, src[lastCol]);
}

void TAnimEngine::ApplyJitteredRun(int32_t Y, const TRun& Run) {
  const size_t k = static_cast<size_t>(Run.Area);
  const int8_t kk = static_cast<int8_t>(Run.Area);
  const TWaveParam& p = *WaveParams[k];
  const int64_t last = FrameHeight - 1, lastCol = FrameWidth - 1;
  const int64_t v = p.VertWave ? VOff[k] : 0;
  const int64_t h = p.HorzWave ? HOff[k] : 0;
  const int32_t* jitter = Jitter[k].data();
  if (FJitterMax[k] < static_cast<int32_t>(FShiftRows.size())) {
    // Few distinct shifts: the rows each shift t leads to are looked up once per run.
    for (int32_t t = 0; t <= FJitterMax[k]; ++t) {
      const int32_t c = static_cast<int32_t>(Clamp<int64_t>(int64_t(Y) - t, 0, last));
      const int32_t r = static_cast<int32_t>(Clamp<int64_t>(int64_t(Y) - t + v, 0, last));
      FShiftRows[static_cast<size_t>(t)] = TShiftRow{AreaRow(c), AreaRow(r), SourceRows[static_cast<size_t>(r)],
                                                     WaterRows[static_cast<size_t>(c)]};
    }
    const TShiftRow* rows = FShiftRows.data();
    for (int32_t x = Run.X0; x < Run.X1; ++x) {
      const TShiftRow& e = rows[jitter[x]];
      const int32_t s = static_cast<int32_t>(Clamp<int64_t>(x + h, 0, lastCol));
      if ((e.AreaC[s] == kk) & (e.AreaR[s] == kk)) e.Dst[x] = e.Src[s];
    }
    return;
  }
  for (int32_t x = Run.X0; x < Run.X1; ++x) {
    const int64_t t = jitter[x];
    const int32_t c = static_cast<int32_t>(Clamp<int64_t>(Y - t, 0, last));
    const int32_t r = static_cast<int32_t>(Clamp<int64_t>(Y - t + v, 0, last));
    const int32_t s = static_cast<int32_t>(Clamp<int64_t>(x + h, 0, lastCol));
    if (AreaRow(c)[s] == kk && AreaRow(r)[s] == kk)
      WaterRows[static_cast<size_t>(c)][x] = SourceRows[static_cast<size_t>(r)][s];
  }
}

void TAnimEngine::DrawObjects() {
  if (!Objects) return;
  // Sized when the frame buffers are (ReserveDrawn); a list changed since gets its size here.
  if (FObjectPictures.size() != static_cast<size_t>(std::max(Objects->Count(), 0)))
    FObjectPictures.resize(static_cast<size_t>(std::max(Objects->Count(), 0)));
  for (int32_t i = 0; i < Objects->Count(); ++i) {
    TAnimObject* o = Objects->Items(i);
    std::lock_guard<std::mutex> lock(o->Lock());
    if (!o->FVisible) continue;
    auto* img = dynamic_cast<TAnimImgObject*>(o);
    if (!img) continue;
    const int32_t left = o->GetDrawLeft(), top = o->GetDrawTop();
    const TRect dst{left, top, Round32(left + o->FPicWidth * o->FScaleX * o->FWidthSize / 100),
                    Round32(top + o->FPicHeight * o->FScaleY * o->FHeightSize / 100)};
    const TRect src{0, 0, o->FPicWidth, o->FPicHeight};
    FDrawn.Add(dst.Left, dst.Top, dst.Right, dst.Bottom);
    // A mirrored picture is read backwards: the same pixels as drawing a flipped copy.
    // Drawn at one size frame after frame: the resampled picture is kept between frames.
    FObjectPictures[static_cast<size_t>(i)].Draw(FrameBitmap, dst, img->FPicture, src, o->FMirrored);
  }
}

void TAnimEngine::Pause() {
  if (!Objects) return;
  for (int32_t i = 0; i < Objects->Count(); ++i) {
    TAnimObject* o = Objects->Items(i);
    if (o->FThread && o->FThread->Started()) o->FThread->Pause();
  }
}

void TAnimEngine::Resume() {
  LastTick = GetTickCount();
  if (!Objects || !ObjectWorkersEnabled()) return;
  for (int32_t i = 0; i < Objects->Count(); ++i) {
    TAnimObject* o = Objects->Items(i);
    if (o->FThread && o->FThread->Started()) o->FThread->Resume();
  }
}

void TAnimEngine::RenderFrame() {
  if (!Project) return;
  ++FFrameNumber;
  FChangesKnown = false;
  const TBitmap32* previous = FLastOutput;
  FLastOutput = nullptr;  // until this frame is finished
  const uint32_t now = GetTickCount();
  Elapsed = TickDiff(now, LastTick);
  LastTick = now;

  PrepareWave();

  // Composing into FrameBitmap: when it holds the previous frame, what was drawn over the
  // water is put back now and the water's columns are brought over row by row while still in
  // cache, a row once no later row of the pass can write it; otherwise one whole copy after.
  const bool composed = WeatherOn || HasObjects();
  // Rows can be skipped only while their keys are kept; the copy into FrameBitmap then
  // follows the rows the pass computed.
  const bool keyed = !WholeFrameCopies && FRowKeys.size() == static_cast<size_t>(FrameHeight) * 4 &&
                     FRowChanged.size() == static_cast<size_t>(FrameHeight);
  const bool reuse = composed && keyed && FrameReusable();
  FFrameKnown = false;
  // FrameBitmap may be memory the screen is still being sent from; the water pass above the
  // first write into it may run meanwhile.
  if (reuse) {
    FrameBitmap.BeginWrite();
    RestoreDrawn();
  }
  std::swap(FDrawn, FDrawnBefore);  // the boxes of the frame before, for the list of changes
  FDrawn.Clear();
  int32_t copied = 0;  // rows before this one are final and copied

  // Only the rows that some area reaches; other rows have nothing to compute or write.
  int32_t first = FrameHeight, lastRow = -1;
  for (size_t a = 0; a < 4; ++a) {
    first = std::min(first, TopRow[a]);
    lastRow = std::max(lastRow, BottomRow[a]);
  }
  lastRow = std::min(lastRow, FrameHeight - 1);
  // Keys left by a pass that did not finish are not trusted.
  if (keyed && !FKeysValid) std::fill(FRowKeys.begin(), FRowKeys.end(), NoKey);
  FKeysValid = false;
  if (keyed) std::fill(FRowChanged.begin(), FRowChanged.end(), uint8_t(0));
  for (int32_t y = std::max(first, 0); y <= lastRow; ++y) {
    ComputeRowOffsets(y);
    const size_t i = static_cast<size_t>(y);
    if (FRowRuns[i] != FRowRuns[i + 1]) {
      // RowMoved records the keys, so it runs for every row, jittered or not.
      const bool moved = !keyed || RowMoved(y) || FJitterReach[i];
      if (moved) ApplyWaterRow(y);
      if (keyed) FRowChanged[i] = moved;
    }
    if (keyed && FJitterReach[i]) FRowChanged[i] = 1;
    if (reuse)
      for (; copied <= y - FSpanDepth; ++copied)
        if (FRowChanged[static_cast<size_t>(copied)]) CopyWaterSpans(copied);
  }
  if (reuse)
    for (; copied < FrameHeight; ++copied)
      if (FRowChanged[static_cast<size_t>(copied)]) CopyWaterSpans(copied);
  if (!reuse && composed) {
    FrameBitmap.BeginWrite();
    CopyWholeWater();
  }
  FKeysValid = keyed;
  FRowsKeyed = keyed;

  // The phases advance in whole degrees per frame, wrapping as 32-bit values.
  const int32_t elapsed = static_cast<int32_t>(Elapsed);
  for (size_t a = 0; a < 4; ++a) {
    const TWaveParam& p = *WaveParams[a];
    const int64_t step = Round(static_cast<double>(WrapMul32(p.PhaseSpeed, elapsed)) / 50 * Speed / 100);
    const int32_t step32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(step)));
    Phase[a] = p.Direction != 0 ? WrapAdd32(Phase[a], step32) : WrapSub32(Phase[a], step32);
  }

  DrawObjects();

  if (WeatherOn) {
    const TWeatherParam& w = Project->Weather;
    if (w.Kind == 1 && Snow) {
      Snow->Elapsed = elapsed;
      Snow->UserSpeed = Speed;
      Snow->SpeedIndex = w.SpeedIndex;
      Snow->Opacity = w.Opacity;
      Snow->Step();
    } else if (w.Kind == 2 && Rain) {
      Rain->Elapsed = elapsed;
      Rain->UserSpeed = Speed;
      Rain->SpeedIndex = w.SpeedIndex;
      Rain->Opacity = w.Opacity;
      Rain->Length = w.Length;
      Rain->Angle = WrapSub32(180, w.Angle);
      Rain->Step();
    }
  }
  // Only a frame finished without an error leaves FrameBitmap in a known state.
  FFrameKnown = composed && FrameBitmap.Width() == FrameWidth && FrameBitmap.Height() == FrameHeight &&
                FWater->Width() == FrameWidth && FWater->Height() == FrameHeight;
  ListChanges(reuse, previous, FDrawnBefore);
}

}  // namespace qm
