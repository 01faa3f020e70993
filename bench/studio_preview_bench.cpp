// The editor's live preview on the demo scene (1280x800, four areas, objects and snow): a
// frame while the user paints (one brush segment, the water tables rebuilt, the frame
// rendered), a frame while a slider is dragged, and opening the scene up to its first frame.
// At the saver's 32 ms pace a frame must stay well under 33 ms to keep 30 frames a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "uStudioEditor.h"

namespace {

using namespace qzstudio;

void OpenDemo(TStudioEditor& Editor) { Editor.Open(QM_DEMO_SCENE_DIR); }

// The engine takes its time step from the clock, so each measured frame must come a frame's
// time after the last one, as in the editor, or the water would hardly move and cost nothing.
void WaitForNextFrame(benchmark::State& State) {
  State.PauseTiming();
  std::this_thread::sleep_for(std::chrono::milliseconds(32));
  State.ResumeTiming();
}

void BM_PreviewFrameWhilePainting(benchmark::State& State) {
  TStudioEditor editor;
  OpenDemo(editor);
  editor.Tool = TTool::Brush;
  editor.BrushSize = 24;
  editor.SetArea(1);
  editor.Preview.RenderFrame();
  int32_t x = 100, area = 1;
  editor.PointerDown({x, 650});
  for (auto _ : State) {
    WaitForNextFrame(State);
    // Each sweep paints another area over the last, so that every segment changes the mask.
    if (x >= 1180) {
      editor.PointerUp({x, 650});
      area = area % 4 + 1;
      editor.SetArea(area);
      x = 100;
      editor.PointerDown({x, 650});
    }
    x += 12;
    editor.PointerMove({x, 650 + (x / 6) % 20});
    benchmark::DoNotOptimize(editor.Preview.RenderFrame());
  }
  editor.PointerUp({x, 650});
}
BENCHMARK(BM_PreviewFrameWhilePainting)->Unit(benchmark::kMillisecond)->Iterations(150);

void BM_PreviewFrameWhileDraggingASlider(benchmark::State& State) {
  TStudioEditor editor;
  OpenDemo(editor);
  editor.Preview.RenderFrame();
  int32_t v = 0;
  for (auto _ : State) {
    WaitForNextFrame(State);
    v = (v + 1) % 40;
    editor.ChangeSettings("Amplitude of area 1", [&](TStudioScene& S) { S.Areas[0].Amplitude = v; });
    benchmark::DoNotOptimize(editor.Preview.RenderFrame());
  }
}
BENCHMARK(BM_PreviewFrameWhileDraggingASlider)->Unit(benchmark::kMillisecond)->Iterations(150);

void BM_PreviewFrameUntouched(benchmark::State& State) {
  TStudioEditor editor;
  OpenDemo(editor);
  for (auto _ : State) {
    WaitForNextFrame(State);
    benchmark::DoNotOptimize(editor.Preview.RenderFrame());
  }
}
BENCHMARK(BM_PreviewFrameUntouched)->Unit(benchmark::kMillisecond)->Iterations(150);

void BM_OpenDemoToFirstFrame(benchmark::State& State) {
  for (auto _ : State) {
    TStudioEditor editor;
    OpenDemo(editor);
    benchmark::DoNotOptimize(editor.Preview.RenderFrame());
  }
}
BENCHMARK(BM_OpenDemoToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
