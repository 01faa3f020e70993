// Cost of the scene editor's mask tools on a 1280x800 picture, next to a plain copy of the
// mask: the similar-colour fill of a lake (about a third of the picture) and of the whole
// picture, a brush stroke of 40 segments with a 24-pixel brush, and the undo record of a
// whole-picture fill (Begin + End) and its Undo. Each run paints another area than the last,
// so every pixel the tool covers is really written. Then the mask tools on the lake's mask: the
// fill that closes the lake's holes, selection by colour, grow and shrink by 8 pixels (one run
// does both, so the mask comes back), smoothing its edge and finding each area's parts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "project/uCommonConst.h"
#include "uMaskPainter.h"
#include "uMaskTools.h"
#include "uUndoStack.h"

namespace {

constexpr int32_t W = 1280, H = 800;

// Sandy land with grain, and an elliptic lake of blues that vary by a few steps.
const qm::TBitmap32& Scene() {
  static const qm::TBitmap32 picture = [] {
    qm::TBitmap32 p(W, H);
    std::mt19937 rng(7);
    const double cx = W / 2.0, cy = H / 2.0, rx = W * 0.36, ry = H * 0.30;  // pi rx ry ~ a third
    for (int32_t y = 0; y < H; ++y) {
      uint32_t* row = p.ScanLine(y);
      for (int32_t x = 0; x < W; ++x) {
        const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        const uint8_t n = uint8_t(rng() % 7);
        row[x] = u * u + v * v <= 1 ? qm::Color32(20 + n, 60 + n, 190 + n) : qm::Color32(190 + 5 * n, 170, 100 + 3 * n);
      }
    }
    return p;
  }();
  return picture;
}

void BM_CopyMask(benchmark::State& State) {
  qm::TBitmap32 a(W, H), b(W, H);
  a.Clear(qm::ColorOfArea(1));
  for (auto _ : State) {
    std::memcpy(b.Bits(), a.Bits(), size_t(W) * H * sizeof(uint32_t));
    benchmark::DoNotOptimize(b.Bits());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}

void BM_FillLake(benchmark::State& State) {
  const qm::TBitmap32& pic = Scene();
  qm::TBitmap32 mask(W, H);
  int area = 1;
  for (auto _ : State) {
    benchmark::DoNotOptimize(qzstudio::FillSimilar(mask, pic, {W / 2, H / 2}, 12, area));
    area = 3 - area;
  }
  State.counters["lake_share"] = [&] {
    int64_t n = 0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) n += mask.Pixel(x, y) != 0;
    return double(n) / (double(W) * H);
  }();
  State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}

void BM_FillWholePicture(benchmark::State& State) {
  const qm::TBitmap32& pic = Scene();
  qm::TBitmap32 mask(W, H);
  int area = 1;
  for (auto _ : State) {
    benchmark::DoNotOptimize(qzstudio::FillSimilar(mask, pic, {3, 3}, 255, area));
    area = 3 - area;
  }
  State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}

void BM_BrushStroke(benchmark::State& State) {
  qm::TBitmap32 mask(W, H);
  mask.Clear(0);
  // A wavy drag across the picture in 40 segments.
  qzstudio::TPoint points[41];
  for (int i = 0; i <= 40; ++i)
    points[i] = {100 + i * 27, int32_t(400 + 250 * std::sin(i * 0.4))};
  int area = 1;
  for (auto _ : State) {
    qm::TRect all{};
    for (int i = 0; i < 40; ++i)
      all = qzstudio::UnionRect(all, qzstudio::PaintLine(mask, points[i], points[i + 1], 24, area));
    benchmark::DoNotOptimize(all);
    area = 3 - area;
  }
  State.SetItemsProcessed(State.iterations() * 40);
}

void BM_UndoRecordWholeFill(benchmark::State& State) {
  const qm::TBitmap32& pic = Scene();
  qm::TBitmap32 mask(W, H);
  qzstudio::TUndoStack stack;
  int area = 1;
  for (auto _ : State) {
    stack.BeginMaskEdit(mask);
    State.PauseTiming();
    const qm::TRect r = qzstudio::FillSimilar(mask, pic, {3, 3}, 255, area);
    area = 3 - area;
    State.ResumeTiming();
    stack.EndMaskEdit(mask, r, "Fill");
  }
  State.counters["bytes_per_step"] = double(stack.Bytes()) / double(stack.Count());
  State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}

void BM_UndoWholeFill(benchmark::State& State) {
  const qm::TBitmap32& pic = Scene();
  qm::TBitmap32 mask(W, H);
  qzstudio::TUndoStack stack;
  stack.BeginMaskEdit(mask);
  stack.EndMaskEdit(mask, qzstudio::FillSimilar(mask, pic, {3, 3}, 255, 1), "Fill");
  for (auto _ : State) {
    benchmark::DoNotOptimize(stack.Undo(mask));
    State.PauseTiming();
    stack.Redo(mask);
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}

// The lake as area 1, with the grain of the water left out (holes) at tolerance 4.
qm::TBitmap32 LakeMask() {
  qm::TBitmap32 mask(W, H);
  mask.Clear(0);
  qzstudio::FillSimilar(mask, Scene(), {W / 2, H / 2}, 4, 1);
  return mask;
}

void BM_FillClosingHoles(benchmark::State& State) {
  const qm::TBitmap32& pic = Scene();
  qm::TBitmap32 mask(W, H);
  int area = 1;
  for (auto _ : State) {
    benchmark::DoNotOptimize(qzstudio::FillClosingHoles(mask, pic, {W / 2, H / 2}, 4, 64, area));
    area = 3 - area;
  }
  State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}

void BM_SelectByColour(benchmark::State& State) {
  const qm::TBitmap32& pic = Scene();
  qm::TBitmap32 mask(W, H);
  mask.Clear(0);
  for (auto _ : State) {
    benchmark::DoNotOptimize(qzstudio::SelectByColour(mask, pic, {W / 2, H / 2}, 12, 64, 1));
    mask.Clear(0);
  }
  State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}

void BM_GrowThenShrink8(benchmark::State& State) {
  qm::TBitmap32 mask = LakeMask();
  for (auto _ : State) {
    benchmark::DoNotOptimize(qzstudio::GrowArea(mask, 1, 8));
    benchmark::DoNotOptimize(qzstudio::ShrinkArea(mask, 1, 8));
  }
  State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}

void BM_SmoothEdge2(benchmark::State& State) {
  const qm::TBitmap32 lake = LakeMask();
  qm::TBitmap32 mask(W, H);
  for (auto _ : State) {
    State.PauseTiming();
    mask.Assign(lake);
    State.ResumeTiming();
    benchmark::DoNotOptimize(qzstudio::SmoothEdge(mask, 1, 2));
  }
  State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}

void BM_AreaShapes(benchmark::State& State) {
  const qm::TBitmap32 mask = LakeMask();
  for (auto _ : State) benchmark::DoNotOptimize(qzstudio::AreaShapes(mask));
  State.counters["parts"] = qzstudio::AreaShapes(mask)[0].Parts;
  State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}

}  // namespace

BENCHMARK(BM_CopyMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillWholePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushStroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRecordWholeFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoWholeFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillClosingHoles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectByColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowThenShrink8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothEdge2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaShapes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
