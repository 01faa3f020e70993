// Cost of one RenderFrame on full-screen scenes, as a ratio to a plain copy (memcpy) of one
// frame of the same size copied right after each frame, and as a share of the 32 ms frame
// budget; all in CPU time of the benchmark's thread (the "Time" column is the frame alone).
//
// The scene: four water areas covering half the picture, with an uneven shore line:
//   area 1, mirrored:      left half of the lower half (a quarter of the picture)
//   area 2, perspective:   right half, third quarter of the rows
//   area 3, jitter (4):    third quarter of the columns, last quarter of the rows
//   area 4, plain waves:   last quarter of the columns, last quarter of the rows
// every area with both waves on. Arguments: width, height, weather (0 none, 1 snow, 2 rain).
#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/uClock.h"
#include "base/uRandom.h"
#include "gfx/uDraw.h"
#include "project/uCommonConst.h"
#include "project/uQZProject.h"
#include "render/uAnimEngine.h"
#include "render/uRectCover.h"

namespace {

// CPU time of this thread: the machines the benchmarks run on are shared, and wall time
// would charge other processes' work to both the frame and the copy.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BuildScene(qm::TProject& P, int32_t W, int32_t H, int32_t Weather) {
  P.Background.SetSize(W, H);
  P.Mask.SetSize(W, H);
  for (int32_t y = 0; y < H; ++y) {
    uint32_t* bg = P.Background.ScanLine(y);
    uint32_t* mask = P.Mask.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      bg[x] = qm::Color32(uint8_t(x * 7 + y), uint8_t(y * 3), uint8_t(x ^ y));
      // The shore rises and falls by up to 1/40 of the height.
      const int32_t shore = H / 2 + static_cast<int32_t>(H / 40.0 * std::sin(x / 37.0));
      int area = 0;
      if (y >= shore) {
        if (x < W / 2) area = 1;
        else if (y < 3 * H / 4) area = 2;
        else if (x < 3 * W / 4) area = 3;
        else area = 4;
      }
      mask[x] = qm::ColorOfArea(area);
    }
  }
  for (int a = 0; a < 4; ++a) {
    qm::TWaveParam& p = P.GetWaveParam(a);
    p = qm::TWaveParam{};
    p.Amplitude = W / 240;
    p.WaveCount = 12;
    p.PhaseSpeed = 16;
    p.Direction = a & 1;
    p.HorzWave = p.VertWave = 1;
    p.WaveAngle = a == 3 ? 300 : 360;
  }
  P.GetWaveParam(0).Mirror = 1;
  P.GetWaveParam(1).Perspective = 1;
  P.GetWaveParam(2).JitterRange = 4;
  P.Weather = qm::TWeatherParam{Weather, 1000, 10, 70, 20, Weather == 1 ? 9 : 6};
  P.Width = W;
  P.Height = H;
}

// The scene's engine on a clock of its own, started, with the random numbers fixed.
struct TBenchScene {
  TBenchScene(int32_t W, int32_t H, int32_t Weather, bool OverBackground = false) {
    qm::SetFixedSeed(1u);
    BuildScene(Project, W, H, Weather);
    Engine.WaterOverBackground = OverBackground;
    Engine.SetProject(Project);
    Engine.Start();
    Engine.SetWeather(Weather > 0);
  }
  ~TBenchScene() { qm::SetFixedSeed(std::nullopt); }
  qm::TFakeClock Clock{0};
  qm::TScopedClock UseClock{Clock};
  qm::TProject Project;
  qm::TAnimEngine Engine;
};

void BM_Copy(benchmark::State& State) {
  const int32_t w = static_cast<int32_t>(State.range(0)), h = static_cast<int32_t>(State.range(1));
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * sizeof(uint32_t);
  std::vector<uint32_t> src(bytes / 4, 0x12345678u), dst(bytes / 4, 0u);
  for (auto _ : State) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(bytes));
}

void RenderFrames(benchmark::State& State, bool OverBackground) {
  const int32_t w = static_cast<int32_t>(State.range(0)), h = static_cast<int32_t>(State.range(1));
  TBenchScene scene(w, h, static_cast<int32_t>(State.range(2)), OverBackground);
  qm::TFakeClock& clock = scene.Clock;
  qm::TAnimEngine& engine = scene.Engine;
  // The copy runs right after each frame, so both see the same state of the machine.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * sizeof(uint32_t);
  std::vector<uint32_t> copySrc(bytes / 4, 0x12345678u), copyDst(bytes / 4, 0u);
  double frame = 0, copy = 0;
  for (auto _ : State) {
    clock.Advance(32);
    const double t0 = ThreadSeconds();
    engine.RenderFrame();
    benchmark::DoNotOptimize(engine.GetOutputBitmap().Bits());
    const double t1 = ThreadSeconds();
    std::memcpy(copyDst.data(), copySrc.data(), bytes);
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    frame += t1 - t0;
    copy += t2 - t1;
    State.SetIterationTime(t1 - t0);
  }
  State.counters["copy_ms"] = copy / static_cast<double>(State.iterations()) * 1e3;
  State.counters["ratio_to_copy"] = frame / copy;
  State.counters["budget_pct"] = frame / static_cast<double>(State.iterations()) / 0.032 * 100;
}

void BM_RenderFrame(benchmark::State& State) { RenderFrames(State, false); }
// As the saver renders: the water written over the background itself (WaterOverBackground).
void BM_RenderFrameOverBackground(benchmark::State& State) { RenderFrames(State, true); }

// The changed parts of each frame, as the Windows presentation sends them: CoverRects with
// its bands of 8 rows and gaps under 32 pixels. Counters: rectangles and pixels per frame
// before and after.
void BM_CoverFrameChanges(benchmark::State& State) {
  const int32_t w = static_cast<int32_t>(State.range(0)), h = static_cast<int32_t>(State.range(1));
  TBenchScene scene(w, h, static_cast<int32_t>(State.range(2)));
  // The changes of 64 frames, kept, so that the loop times the cover alone.
  std::vector<std::vector<qm::TRect>> frames;
  for (int i = 0; i < 64; ++i) {
    scene.Clock.Advance(32);
    scene.Engine.RenderFrame();
    if (const qm::TRectList* changes = scene.Engine.FrameChanges())
      frames.emplace_back(changes->Data(), changes->Data() + changes->Count());
  }
  if (frames.empty()) {
    State.SkipWithError("the engine listed no changes");
    return;
  }
  std::vector<qm::TRect> cover;
  double parts = 0, partPixels = 0, rects = 0, rectPixels = 0;
  size_t next = 0;
  for (auto _ : State) {
    const std::vector<qm::TRect>& changes = frames[next];
    next = (next + 1) % frames.size();
    qm::CoverRects(changes.data(), changes.size(), 8, 32, cover);
    benchmark::DoNotOptimize(cover.data());
  }
  for (const std::vector<qm::TRect>& changes : frames) {
    qm::CoverRects(changes.data(), changes.size(), 8, 32, cover);
    parts += static_cast<double>(changes.size());
    for (const qm::TRect& r : changes) partPixels += double(r.Width()) * r.Height();
    rects += static_cast<double>(cover.size());
    for (const qm::TRect& r : cover) rectPixels += double(r.Width()) * r.Height();
  }
  const double n = static_cast<double>(frames.size());
  State.counters["parts"] = parts / n;
  State.counters["part_kpixels"] = partPixels / n / 1000;
  State.counters["rects"] = rects / n;
  State.counters["rect_kpixels"] = rectPixels / n / 1000;
}

// Scene fitting at start-up: a 1280x800 picture resampled to the screen.
void BM_ResampleBilinear(benchmark::State& State) {
  qm::TBitmap32 src(1280, 800), dst;
  for (int32_t y = 0; y < 800; ++y)
    for (int32_t x = 0; x < 1280; ++x) src.SetPixel(x, y, qm::Color32(uint8_t(x * 7 + y), uint8_t(y * 3), uint8_t(x ^ y)));
  const int32_t w = static_cast<int32_t>(State.range(0)), h = static_cast<int32_t>(State.range(1));
  for (auto _ : State) {
    qm::ResampleBilinear(src, dst, w, h);
    benchmark::DoNotOptimize(dst.Bits());
  }
}

BENCHMARK(BM_ResampleBilinear)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoverFrameChanges)
    ->ArgNames({"w", "h", "weather"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Copy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"w", "h", "weather"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameOverBackground)
    ->ArgNames({"w", "h", "weather"})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
