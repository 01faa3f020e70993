// Cost of drawing objects, as a ratio to a plain copy of the same pixels: 20 pictures of
// 128x128 on a 1920x1080 frame, every other one mirrored, key colour on, fully opaque.
// "Own" is a straightforward object draw (clip once, nearest columns from a table, rule
// variant chosen per object); "Engine" is the engine's stretched draw, a mirrored picture
// read backwards, built when the drawing unit is present.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/uMath.h"
#include "objects/uObject.h"
#if __has_include("gfx/uDraw.h")
#include "gfx/uDraw.h"
#define QM_BENCH_ENGINE_DRAW 1
#endif

namespace {

constexpr int32_t FrameW = 1920, FrameH = 1080, Side = 128, Count = 20;

struct TScene {
  qm::TBitmap32 Frame{FrameW, FrameH};
  std::vector<qm::TObjectPtr<qm::TImgObject>> Objects;
  std::vector<int32_t> Cols = std::vector<int32_t>(FrameW);  // reused column table

  explicit TScene(uint8_t Opacity) {
    for (int i = 0; i < Count; ++i) {
      auto o = qm::NewObject<qm::TImgObject>();
      o->FPicture.SetSize(Side, Side);
      o->FMirrorBuffer.SetSize(Side, Side);
      for (int32_t y = 0; y < Side; ++y)
        for (int32_t x = 0; x < Side; ++x)
          o->FPicture.SetPixel(x, y, (x + y) % 10 == 0 ? 0xFFFFFFFFu : qm::Color32(uint8_t(x), uint8_t(y), uint8_t(i)));
      o->FKeyColor = 0xFFFFFFFFu;
      o->FPicWidth = o->FPicHeight = Side;
      o->FOpacity = Opacity;
      for (qm::TBitmap32* b : {&o->FPicture, &o->FMirrorBuffer}) {
        b->CombineMode = qm::TCombineMode::Custom;
        b->StretchFilter = qm::TStretchFilter::Draft;
        b->KeyTest = true;
        b->KeyColor = 0xFFFFFFFFu;
        b->MasterAlpha = o->OpacityAlpha();
      }
      o->FMirrored = i % 2 == 1;
      o->FVisible = true;
      o->FScaleX = o->FScaleY = 1;
      o->FX = 100 + (i % 10) * 180 + Side / 2;
      o->FY = 200 + (i / 10) * 400 + Side / 2;
      Objects.push_back(std::move(o));
    }
  }
  qm::TRect DestOf(const qm::TImgObject& O) const {
    const int32_t l = O.GetDrawLeft(), t = O.GetDrawTop();
    return {l, t, qm::Round32(l + O.FPicWidth * O.FScaleX * O.FWidthSize / 100),
            qm::Round32(t + O.FPicHeight * O.FScaleY * O.FHeightSize / 100)};
  }
};

// The object rule with the master alpha fixed per variant: 255 copies the colour and sets
// alpha 255; any other value mixes. Same results as CombinePixel, pixel for pixel.
template <bool Opaque>
inline uint32_t Combine(uint32_t F, uint32_t B, uint32_t M) {
  if (Opaque) return F | 0xFF000000u;
  const uint32_t nm = 255 - M;
  return (M << 24) | (((F >> 16 & 255) * M + (B >> 16 & 255) * nm) / 255 << 16) |
         (((F >> 8 & 255) * M + (B >> 8 & 255) * nm) / 255 << 8) | ((F & 255) * M + (B & 255) * nm) / 255;
}

template <bool Mirror, bool Opaque, bool Keyed>
void DrawRows(qm::TBitmap32& Dst, const qm::TRect& D, const qm::TBitmap32& Src, const std::vector<int32_t>& Cols,
              int32_t X0, int32_t X1, int32_t Y0, int32_t Y1) {
  const uint32_t key = Src.KeyColor, m = Src.MasterAlpha;
  const int32_t sw = Src.Width(), n = X1 - X0;
  // At 100 % the columns map one to one: walk the source row directly, forwards or back.
  const bool unscaled = D.Width() == sw;
  for (int32_t y = Y0; y < Y1; ++y) {
    const int32_t sy = int32_t(int64_t(y - D.Top) * Src.Height() / D.Height());
    const uint32_t* s = Src.ScanLine(sy);
    uint32_t* __restrict d = Dst.ScanLine(y) + X0;
    if (unscaled) {
      const int32_t first = X0 - D.Left;
      if (Mirror) {
        const uint32_t* __restrict sp = s + (sw - 1 - first);
        for (int32_t i = 0; i < n; ++i) {
          const uint32_t f = sp[-i];
          d[i] = Keyed && f == key ? d[i] : Combine<Opaque>(f, d[i], m);
        }
      } else {
        const uint32_t* __restrict sp = s + first;
        for (int32_t i = 0; i < n; ++i) {
          const uint32_t f = sp[i];
          d[i] = Keyed && f == key ? d[i] : Combine<Opaque>(f, d[i], m);
        }
      }
      continue;
    }
    const int32_t* cols = Cols.data() + X0;
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t f = s[Mirror ? sw - 1 - cols[i] : cols[i]];
      d[i] = Keyed && f == key ? d[i] : Combine<Opaque>(f, d[i], m);
    }
  }
}

void DrawOwn(TScene& S) {
  for (auto& o : S.Objects) {
    if (!o->FVisible) continue;
    const qm::TRect d = S.DestOf(*o);
    if (d.Width() <= 0 || d.Height() <= 0) continue;
    const int32_t x0 = std::max(d.Left, 0), x1 = std::min(d.Right, FrameW);
    const int32_t y0 = std::max(d.Top, 0), y1 = std::min(d.Bottom, FrameH);
    if (x0 >= x1 || y0 >= y1) continue;
    for (int32_t x = x0; x < x1; ++x) S.Cols[size_t(x)] = int32_t(int64_t(x - d.Left) * o->FPicWidth / d.Width());
    // One of eight loops, chosen once per object.
    const int variant = (o->FMirrored ? 4 : 0) | (o->FPicture.MasterAlpha == 255 ? 2 : 0) | (o->FPicture.KeyTest ? 1 : 0);
    using TRows = void (*)(qm::TBitmap32&, const qm::TRect&, const qm::TBitmap32&, const std::vector<int32_t>&,
                           int32_t, int32_t, int32_t, int32_t);
    static constexpr TRows rows[8] = {DrawRows<false, false, false>, DrawRows<false, false, true>,
                                      DrawRows<false, true, false>,  DrawRows<false, true, true>,
                                      DrawRows<true, false, false>,  DrawRows<true, false, true>,
                                      DrawRows<true, true, false>,   DrawRows<true, true, true>};
    rows[variant](S.Frame, d, o->FPicture, S.Cols, x0, x1, y0, y1);
  }
}

void CopyPlain(TScene& S) {
  for (auto& o : S.Objects) {
    const qm::TRect d = S.DestOf(*o);
    for (int32_t y = 0; y < Side; ++y)
      std::memcpy(S.Frame.ScanLine(d.Top + y) + d.Left, o->FPicture.ScanLine(y), Side * sizeof(uint32_t));
  }
}

void BM_PlainCopy(benchmark::State& State) {
  TScene s(10);
  for (auto _ : State) {
    CopyPlain(s);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Count * Side * Side);
}
BENCHMARK(BM_PlainCopy);

void BM_DrawObjectsOwn(benchmark::State& State) {
  TScene s(uint8_t(State.range(0)));
  for (auto _ : State) {
    DrawOwn(s);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Count * Side * Side);
}
BENCHMARK(BM_DrawObjectsOwn)->Arg(10)->Arg(5);

#ifdef QM_BENCH_ENGINE_DRAW
void BM_DrawObjectsEngine(benchmark::State& State) {
  TScene s(uint8_t(State.range(0)));
  for (auto _ : State) {
    for (auto& o : s.Objects)
      qm::StretchDraw(s.Frame, s.DestOf(*o), o->FPicture, {0, 0, o->FPicWidth, o->FPicHeight}, o->FMirrored);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Count * Side * Side);
}
BENCHMARK(BM_DrawObjectsEngine)->Arg(10)->Arg(5);
#endif

}  // namespace

BENCHMARK_MAIN();
