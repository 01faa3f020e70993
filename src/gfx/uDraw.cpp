#include "gfx/uDraw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>
#include <vector>

#include "base/uMath.h"

namespace qm {

namespace {

// Line ends beyond this distance are pulled in, which keeps the products below in 64 bits;
// such lines only arise from nonsense weather values and lie far outside any picture.
constexpr int64_t LineLimit = int64_t(1) << 24;

// Source index for target index I of an axis of DstLen targets over SrcLen sources,
// nearest to the target's centre: ((2I + 1) x SrcLen) div (2 x DstLen). Walked one step at a
// time with a remainder so that the per-pixel work is an add and a compare.
struct TAxisWalk {
  int64_t Q = 0, Rem = 0, StepQ = 0, StepRem = 0, Den = 1;
  TAxisWalk(int64_t SrcLen, int64_t DstLen, int64_t I) {
    Den = 2 * DstLen;
    const int64_t num = (2 * I + 1) * SrcLen;
    Q = num / Den;
    Rem = num % Den;
    StepQ = (2 * SrcLen) / Den;
    StepRem = (2 * SrcLen) % Den;
  }
  void Next() {
    Q += StepQ;
    Rem += StepRem;
    if (Rem >= Den) {
      ++Q;
      Rem -= Den;
    }
  }
};

// Each rule gives the new target word from the source word F and the old one B; the loops
// always store it, so that a skipped key is a select rather than a branch.
struct TOpaqueOp {
  uint32_t operator()(uint32_t F, uint32_t) const { return F; }
};

struct TBlendOp {
  uint32_t Master;
  uint32_t operator()(uint32_t F, uint32_t B) const {
    const uint32_t a = ((F >> 24) * Master + 127u) / 255u;
    BlendPixel(B, F, a);
    return B;
  }
};

// The object rule with the key test and the master alpha fixed per variant. At master alpha
// 255 each channel is (F x 255 + B x 0) div 255 = F's, so the colour is taken whole.
template <bool Keyed, bool Full>
struct TCustomOp {
  uint32_t Master;
  uint32_t Key;
  uint32_t operator()(uint32_t F, uint32_t B) const {
    uint32_t c = B;
    if (Full)
      c = 0xFF000000u | (F & 0x00FFFFFFu);
    else
      CombineCustom(F, c, Master, false, Key);
    return Keyed && F == Key ? B : c;
  }
};

// The visible part of a stretched draw: target columns [X0, X1) and rows [Y0, Y1) of Dst,
// with the first target index of each inside the destination rectangle.
struct TClip {
  int32_t X0, X1, Y0, Y1;
  int64_t IX0, IY0;
};

// Source column Q (0 at the rectangle's left) of row Row: with Mirror the picture is read
// as if flipped left to right, column c standing for column Width - 1 - c.
template <bool Mirror>
inline const uint32_t* SourceAt(const TBitmap32& Src, const TRect& S, int32_t Row) {
  return Mirror ? Src.ScanLine(Row) + (Src.Width() - 1 - S.Left) : Src.ScanLine(Row) + S.Left;
}

template <bool Mirror, typename Op>
void DrawNearest(TBitmap32& Dst, const TClip& C, const TBitmap32& Src, const TRect& S, int64_t DW, int64_t DH,
                 Op Combine) {
  if (DW == S.Width() && DH == S.Height()) {
    // One to one: target index i takes source index i, so rows are walked straight.
    const int32_t n = C.X1 - C.X0;
    const int32_t first = static_cast<int32_t>(C.IX0);
    for (int32_t y = C.Y0; y < C.Y1; ++y) {
      const uint32_t* src = SourceAt<Mirror>(Src, S, S.Top + static_cast<int32_t>(C.IY0) + (y - C.Y0));
      uint32_t* dst = Dst.ScanLine(y) + C.X0;
      if (Mirror) {
        const uint32_t* sp = src - first;
        for (int32_t i = 0; i < n; ++i) dst[i] = Combine(sp[-i], dst[i]);
      } else {
        const uint32_t* sp = src + first;
        for (int32_t i = 0; i < n; ++i) dst[i] = Combine(sp[i], dst[i]);
      }
    }
    return;
  }
  TAxisWalk ry(S.Height(), DH, C.IY0);
  for (int32_t y = C.Y0; y < C.Y1; ++y, ry.Next()) {
    const uint32_t* src = SourceAt<Mirror>(Src, S, S.Top + static_cast<int32_t>(ry.Q));
    uint32_t* dst = Dst.ScanLine(y);
    TAxisWalk rx(S.Width(), DW, C.IX0);
    for (int32_t x = C.X0; x < C.X1; ++x, rx.Next()) dst[x] = Combine(Mirror ? src[-rx.Q] : src[rx.Q], dst[x]);
  }
}

// Source range [Lo, Hi) under target index I of an axis: a box when shrinking, the one
// pixel of the same index when the axis keeps its length (the draft draw enlarges with
// DrawLinear instead, so the nearest-pixel branch only serves equal lengths).
inline void BoxRange(int64_t SrcLen, int64_t DstLen, int64_t I, int64_t& Lo, int64_t& Hi) {
  if (SrcLen > DstLen) {
    Lo = I * SrcLen / DstLen;
    Hi = (I + 1) * SrcLen / DstLen;
    if (Hi <= Lo) Hi = Lo + 1;
  } else {
    Lo = (2 * I + 1) * SrcLen / (2 * DstLen);
    Hi = Lo + 1;
  }
}

template <bool Mirror, typename Op>
void DrawDraft(TBitmap32& Dst, const TClip& C, const TBitmap32& Src, const TRect& S, int64_t DW, int64_t DH,
               Op Combine) {
  const int64_t sw = S.Width(), sh = S.Height();
  for (int32_t y = C.Y0; y < C.Y1; ++y) {
    int64_t yl, yh;
    BoxRange(sh, DH, C.IY0 + (y - C.Y0), yl, yh);
    uint32_t* dst = Dst.ScanLine(y);
    for (int32_t x = C.X0; x < C.X1; ++x) {
      int64_t xl, xh;
      BoxRange(sw, DW, C.IX0 + (x - C.X0), xl, xh);
      uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
      for (int64_t yy = yl; yy < yh; ++yy) {
        const uint32_t* row = SourceAt<Mirror>(Src, S, S.Top + static_cast<int32_t>(yy));
        for (int64_t xx = xl; xx < xh; ++xx) {
          const uint32_t p = Mirror ? row[-xx] : row[xx];
          sa += p >> 24;
          sr += (p >> 16) & 0xFFu;
          sg += (p >> 8) & 0xFFu;
          sb += p & 0xFFu;
        }
      }
      const uint64_t n = static_cast<uint64_t>((yh - yl) * (xh - xl));
      const uint64_t h = n / 2;
      const uint32_t avg = static_cast<uint32_t>(((sa + h) / n) << 24 | ((sr + h) / n) << 16 |
                                                 ((sg + h) / n) << 8 | ((sb + h) / n));
      dst[x] = Combine(avg, dst[x]);
    }
  }
}

// Bilinear taps of an axis, walked one target at a time: the sample position of target I,
// ((2I + 1) x SrcLen - DstLen) / (2 x DstLen), in 1/256 of a pixel, is kept as a quotient
// and a remainder over DstLen, so the per-pixel work is an add and a compare. Rounded
// (halves to even) and clamped to the axis it gives the pixel pair and the weight that
// ResampleBilinear takes, in exact arithmetic.
struct TLinearWalk {
  int64_t Q = 0, Rem = 0, StepQ = 0, StepRem = 0, Den = 1, Last = 0;
  TLinearWalk(int64_t SrcLen, int64_t DstLen, int64_t I) {
    Den = DstLen;
    Last = 256 * (SrcLen - 1);
    const int64_t num = 128 * ((2 * I + 1) * SrcLen - DstLen);
    Q = num / Den;
    Rem = num % Den;
    if (Rem < 0) {  // a floor, for the targets left of the first pixel centre
      --Q;
      Rem += Den;
    }
    StepQ = (256 * SrcLen) / Den;
    StepRem = (256 * SrcLen) % Den;
  }
  void Next() {
    Q += StepQ;
    Rem += StepRem;
    if (Rem >= Den) {
      ++Q;
      Rem -= Den;
    }
  }
  // First pixel of the pair and the weight of the second, in 1/256.
  void Tap(int64_t& I0, uint32_t& W) const {
    int64_t p = Q + ((2 * Rem > Den || (2 * Rem == Den && (Q & 1) != 0)) ? 1 : 0);
    p = Clamp<int64_t>(p, 0, Last);
    I0 = p >> 8;
    W = static_cast<uint32_t>(p & 255);
  }
};

// The four pixels around a sample mixed per channel as ResampleBilinear mixes them: across
// by WX, then down by WY, rounded once. Equal pixels give themselves back exactly, so the
// inside of a keyed area keeps the key colour.
inline uint32_t MixBilinear(uint32_t A, uint32_t B, uint32_t C, uint32_t D, uint32_t WX, uint32_t WY) {
  const uint32_t wx0 = 256u - WX, wy0 = 256u - WY;
  // Two channels per multiply: each 16-bit half holds at most 255 x 256.
  const uint32_t tBR = (A & 0x00FF00FFu) * wx0 + (B & 0x00FF00FFu) * WX;
  const uint32_t tGA = ((A >> 8) & 0x00FF00FFu) * wx0 + ((B >> 8) & 0x00FF00FFu) * WX;
  const uint32_t bBR = (C & 0x00FF00FFu) * wx0 + (D & 0x00FF00FFu) * WX;
  const uint32_t bGA = ((C >> 8) & 0x00FF00FFu) * wx0 + ((D >> 8) & 0x00FF00FFu) * WX;
  auto down = [wy0, WY](uint32_t T, uint32_t U) { return ((T & 0xFFFFu) * wy0 + (U & 0xFFFFu) * WY + 32768u) >> 16; };
  return down(tGA >> 16, bGA >> 16) << 24 | down(tBR >> 16, bBR >> 16) << 16 | down(tGA, bGA) << 8 | down(tBR, bBR);
}

template <bool Mirror, typename Op>
void DrawLinear(TBitmap32& Dst, const TClip& C, const TBitmap32& Src, const TRect& S, int64_t DW, int64_t DH,
                Op Combine) {
  const int64_t lastCol = S.Width() - 1, lastRow = S.Height() - 1;
  TLinearWalk ry(S.Height(), DH, C.IY0);
  for (int32_t y = C.Y0; y < C.Y1; ++y, ry.Next()) {
    int64_t y0;
    uint32_t wy;
    ry.Tap(y0, wy);
    const int64_t y1 = std::min(y0 + 1, lastRow);
    const uint32_t* top = SourceAt<Mirror>(Src, S, S.Top + static_cast<int32_t>(y0));
    const uint32_t* bottom = SourceAt<Mirror>(Src, S, S.Top + static_cast<int32_t>(y1));
    uint32_t* dst = Dst.ScanLine(y);
    TLinearWalk rx(S.Width(), DW, C.IX0);
    for (int32_t x = C.X0; x < C.X1; ++x, rx.Next()) {
      int64_t x0;
      uint32_t wx;
      rx.Tap(x0, wx);
      const int64_t x1 = std::min(x0 + 1, lastCol);
      const int64_t i0 = Mirror ? -x0 : x0, i1 = Mirror ? -x1 : x1;
      dst[x] = Combine(MixBilinear(top[i0], top[i1], bottom[i0], bottom[i1], wx, wy), dst[x]);
    }
  }
}

template <bool Mirror, typename Op>
void DrawFiltered(TBitmap32& Dst, const TClip& C, const TBitmap32& Src, const TRect& S, int64_t DW, int64_t DH,
                  Op Combine) {
  if (Src.StretchFilter == TStretchFilter::Draft) {
    if (S.Width() < DW || S.Height() < DH)
      DrawLinear<Mirror>(Dst, C, Src, S, DW, DH, Combine);
    else if (S.Width() > DW || S.Height() > DH)
      DrawDraft<Mirror>(Dst, C, Src, S, DW, DH, Combine);
    else
      DrawNearest<Mirror>(Dst, C, Src, S, DW, DH, Combine);  // 100 %: rows copied straight
    return;
  }
  DrawNearest<Mirror>(Dst, C, Src, S, DW, DH, Combine);
}

template <typename Op>
void DrawWith(TBitmap32& Dst, const TClip& C, const TBitmap32& Src, const TRect& S, int64_t DW, int64_t DH, bool Mirror,
              Op Combine) {
  if (Mirror)
    DrawFiltered<true>(Dst, C, Src, S, DW, DH, Combine);
  else
    DrawFiltered<false>(Dst, C, Src, S, DW, DH, Combine);
}

}  // namespace

void BlendLine(TBitmap32& Dst, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint32_t Color, uint32_t Alpha) {
  const int64_t x0 = Clamp<int64_t>(X0, -LineLimit, LineLimit), y0 = Clamp<int64_t>(Y0, -LineLimit, LineLimit);
  const int64_t x1 = Clamp<int64_t>(X1, -LineLimit, LineLimit), y1 = Clamp<int64_t>(Y1, -LineLimit, LineLimit);
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool xMajor = adx >= ady;
  const int64_t n = xMajor ? adx : ady;  // steps; the end point (step n) is not drawn
  if (n == 0 || Dst.Empty()) return;
  const int64_t dMin = xMajor ? ady : adx;
  const int64_t sMaj = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int64_t sMin = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
  const int64_t extent = xMajor ? Dst.Width() : Dst.Height();
  // Steps whose major coordinate lies inside the picture.
  int64_t iLo = sMaj > 0 ? -a0 : a0 - extent + 1;
  int64_t iHi = sMaj > 0 ? extent - a0 : a0 + 1;
  iLo = std::max<int64_t>(iLo, 0);
  iHi = std::min<int64_t>(iHi, n);
  if (iLo >= iHi) return;
  // Minor offset at step i: floor((2 i dMin + n) / 2n), i.e. nearest with halves up.
  const int64_t den = 2 * n;
  const int64_t num = 2 * iLo * dMin + n;
  int64_t q = num / den, rem = num % den;
  for (int64_t i = iLo; i < iHi; ++i) {
    const int64_t maj = a0 + sMaj * i, mnr = b0 + sMin * q;
    if (xMajor)
      BlendPixelAt(Dst, maj, mnr, Color, Alpha);
    else
      BlendPixelAt(Dst, mnr, maj, Color, Alpha);
    rem += 2 * dMin;
    if (rem >= den) {
      ++q;
      rem -= den;
    }
  }
}

void TurnBitmap(TBitmap32& Bmp, TTurn Turn) {
  const int32_t W = Bmp.Width(), H = Bmp.Height();
  if (Bmp.Empty()) return;
  if (Turn == TTurn::FlipHorizontal) {
    for (int32_t y = 0; y < H; ++y) std::reverse(Bmp.ScanLine(y), Bmp.ScanLine(y) + W);
    return;
  }
  TBitmap32 Out(H, W);
  for (int32_t y = 0; y < H; ++y) {
    const uint32_t* Row = Bmp.ScanLine(y);
    if (Turn == TTurn::Right) {
      for (int32_t x = 0; x < W; ++x) Out.ScanLine(x)[H - 1 - y] = Row[x];
    } else {
      for (int32_t x = 0; x < W; ++x) Out.ScanLine(W - 1 - x)[y] = Row[x];
    }
  }
  Bmp = std::move(Out);
}

std::vector<TTurn> TurnsToUpright(int Orientation) {
  using enum TTurn;
  switch (Orientation) {
    case 2: return {FlipHorizontal};
    case 3: return {Right, Right};
    case 4: return {Right, Right, FlipHorizontal};
    case 5: return {FlipHorizontal, Left};
    case 6: return {Right};
    case 7: return {FlipHorizontal, Right};
    case 8: return {Left};
    default: return {};
  }
}

void NearestIndices(int32_t SrcLen, int32_t DstLen, std::vector<int32_t>& Out) {
  Out.resize(static_cast<size_t>(std::max(DstLen, 0)));
  if (SrcLen <= 0 || DstLen <= 0) return;
  TAxisWalk r(SrcLen, DstLen, 0);
  for (int32_t& I : Out) {
    I = static_cast<int32_t>(r.Q);
    r.Next();
  }
}

void ScaleNearest(const TBitmap32& Src, TBitmap32& Dst) {
  const int32_t dw = Dst.Width(), dh = Dst.Height();
  if (Src.Empty() || Dst.Empty()) return;
  TAxisWalk ry(Src.Height(), dh, 0);
  for (int32_t y = 0; y < dh; ++y, ry.Next()) {
    const uint32_t* src = Src.ScanLine(static_cast<int32_t>(ry.Q));
    uint32_t* dst = Dst.ScanLine(y);
    if (Src.Width() == dw) {
      std::memcpy(dst, src, static_cast<size_t>(dw) * sizeof(uint32_t));
      continue;
    }
    TAxisWalk rx(Src.Width(), dw, 0);
    for (int32_t x = 0; x < dw; ++x, rx.Next()) dst[x] = src[rx.Q];
  }
}

static_assert(std::endian::native == std::endian::little, "pixel words are written as bytes");

void ResampleBilinear(const TBitmap32& Src, TBitmap32& Dst, int32_t Width, int32_t Height) {
  // Every byte of every row is written below; only an empty source leaves the zeros.
  if (Src.Empty()) Dst.SetSize(Width, Height);
  else Dst.SetSizeForOverwrite(Width, Height);
  if (Src.Empty() || Dst.Empty()) return;
  const int32_t sw = Src.Width(), sh = Src.Height();
  // Per target column: the two source columns and the weight of the right one in 1/256.
  struct TTap {
    int32_t I0, I1;
    uint32_t W;
  };
  auto taps = [](int32_t SrcLen, int32_t DstLen) {
    std::vector<TTap> t(static_cast<size_t>(DstLen));
    for (int32_t i = 0; i < DstLen; ++i) {
      double pos = (i + 0.5) * SrcLen / DstLen - 0.5;
      pos = Clamp(pos, 0.0, static_cast<double>(SrcLen - 1));
      const int32_t i0 = static_cast<int32_t>(pos);
      const int32_t i1 = std::min(i0 + 1, SrcLen - 1);
      const uint32_t w = static_cast<uint32_t>(Round((pos - i0) * 256.0));
      t[static_cast<size_t>(i)] = {i0, i1, w};
    }
    return t;
  };
  const std::vector<TTap> tx = taps(sw, Width), ty = taps(sh, Height);
  // Separable: each source row is first interpolated across (four 16-bit channel values per
  // target pixel, at most 255 x 256), then two such rows are mixed down and rounded. The
  // products are those of mixing all four pixels at once, so the result is the same.
  const size_t n = static_cast<size_t>(Width) * 4;
  auto across = [&](int32_t SrcRow, uint16_t* Out) {
    const uint32_t* row = Src.ScanLine(SrcRow);
    for (int32_t x = 0; x < Width; ++x) {
      const TTap& vx = tx[static_cast<size_t>(x)];
      const uint32_t a = row[vx.I0], b = row[vx.I1], w1 = vx.W, w0 = 256u - vx.W;
      // Two channels per multiply: each 16-bit half holds at most 255 x 256.
      const uint32_t br = (a & 0x00FF00FFu) * w0 + (b & 0x00FF00FFu) * w1;
      const uint32_t ga = ((a >> 8) & 0x00FF00FFu) * w0 + ((b >> 8) & 0x00FF00FFu) * w1;
      uint16_t* o = Out + static_cast<size_t>(x) * 4;
      o[0] = static_cast<uint16_t>(br);
      o[1] = static_cast<uint16_t>(ga);
      o[2] = static_cast<uint16_t>(br >> 16);
      o[3] = static_cast<uint16_t>(ga >> 16);
    }
  };
  // Target rows [Y0, Y1), with two rows of working space: a row depends on nothing but the
  // source, so bands of rows can be made apart from each other.
  auto rows = [&](int32_t Y0, int32_t Y1, uint16_t* h0, uint16_t* h1) {
    int32_t have0 = -1, have1 = -1;  // source rows held in h0 and h1
    for (int32_t y = Y0; y < Y1; ++y) {
      const TTap& vy = ty[static_cast<size_t>(y)];
      if (have0 != vy.I0) {
        if (have1 == vy.I0) {
          std::swap(h0, h1);
          std::swap(have0, have1);
        } else {
          across(vy.I0, h0);
          have0 = vy.I0;
        }
      }
      if (have1 != vy.I1) {
        across(vy.I1, h1);
        have1 = vy.I1;
      }
      // Channel c of a pixel word is its byte c on a little-endian machine, so the channels
      // go straight into the row's bytes.
      uint8_t* dst = reinterpret_cast<uint8_t*>(Dst.ScanLine(y));
      const uint32_t wy1 = vy.W, wy0 = 256u - vy.W;
      for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>((h0[i] * wy0 + h1[i] * wy1 + 32768u) >> 16);
    }
  };
  // A large picture (a scene fitted to the screen while the saver starts) is made in two
  // bands at once, the lower one on a second thread.
  const bool Split = Height >= 2 && int64_t(Width) * Height >= ResampleSplitPixels;
  std::vector<uint16_t> work(n * (Split ? 4 : 2));
  if (!Split) {
    rows(0, Height, work.data(), work.data() + n);
    return;
  }
  const int32_t Middle = Height / 2;
  std::thread Lower;
  try {
    Lower = std::thread(rows, Middle, Height, work.data() + 2 * n, work.data() + 3 * n);
  } catch (...) {
    // No thread to be had: the lower band is made here after the upper one.
    rows(Middle, Height, work.data() + 2 * n, work.data() + 3 * n);
  }
  rows(0, Middle, work.data(), work.data() + n);
  if (Lower.joinable()) Lower.join();
}

namespace {

// The combine rule of Src's drawing set-up, as the op each draw loop takes.
template <typename Draw>
void WithCombine(const TBitmap32& Src, Draw&& D) {
  switch (Src.CombineMode) {
    case TCombineMode::Opaque:
      D(TOpaqueOp{});
      break;
    case TCombineMode::Blend:
      D(TBlendOp{Src.MasterAlpha});
      break;
    case TCombineMode::Custom: {
      const uint32_t m = Src.MasterAlpha, k = Src.KeyColor;
      if (Src.KeyTest && m == 255)
        D(TCustomOp<true, true>{m, k});
      else if (Src.KeyTest)
        D(TCustomOp<true, false>{m, k});
      else if (m == 255)
        D(TCustomOp<false, true>{m, k});
      else
        D(TCustomOp<false, false>{m, k});
      break;
    }
  }
}

// The source rectangle cut to the picture, the target size and the visible part; false when
// nothing is drawn.
bool StretchSetup(const TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src, const TRect& SrcRect, TRect& S,
                  int64_t& DW, int64_t& DH, TClip& C) {
  S = SrcRect;
  S.Left = std::max(S.Left, 0);
  S.Top = std::max(S.Top, 0);
  S.Right = std::min(S.Right, Src.Width());
  S.Bottom = std::min(S.Bottom, Src.Height());
  if (S.Right <= S.Left || S.Bottom <= S.Top) return false;
  DW = int64_t(DstRect.Right) - DstRect.Left;
  DH = int64_t(DstRect.Bottom) - DstRect.Top;
  if (DW <= 0 || DH <= 0 || Dst.Empty()) return false;
  C.X0 = std::max(DstRect.Left, 0);
  C.Y0 = std::max(DstRect.Top, 0);
  C.X1 = std::min(DstRect.Right, Dst.Width());
  C.Y1 = std::min(DstRect.Bottom, Dst.Height());
  if (C.X1 <= C.X0 || C.Y1 <= C.Y0) return false;
  C.IX0 = int64_t(C.X0) - DstRect.Left;
  C.IY0 = int64_t(C.Y0) - DstRect.Top;
  return true;
}

// The largest resampled picture kept: an object is far smaller; a nonsense size is drawn
// straight rather than held.
constexpr int64_t MaxKeptPixels = int64_t(1) << 22;

}  // namespace

void StretchDraw(TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src, const TRect& SrcRect, bool Mirror) {
  TRect s;
  int64_t dw = 0, dh = 0;
  TClip c;
  if (!StretchSetup(Dst, DstRect, Src, SrcRect, s, dw, dh, c)) return;
  WithCombine(Src, [&](auto Op) { DrawWith(Dst, c, Src, s, dw, dh, Mirror, Op); });
}

void TStretchCache::Draw(TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src, const TRect& SrcRect,
                         bool Mirror) {
  TRect s;
  int64_t dw = 0, dh = 0;
  TClip c;
  if (!StretchSetup(Dst, DstRect, Src, SrcRect, s, dw, dh, c)) return;
  // Only resampling is worth keeping; a nearest-pixel draw reads the picture as it stands.
  const bool resampled = Src.StretchFilter == TStretchFilter::Draft && (s.Width() != dw || s.Height() != dh);
  if (!resampled || dw * dh > MaxKeptPixels) {
    FValid = false;
    WithCombine(Src, [&](auto Op) { DrawWith(Dst, c, Src, s, dw, dh, Mirror, Op); });
    return;
  }
  const size_t n = static_cast<size_t>(Src.Width()) * static_cast<size_t>(Src.Height());
  const bool same = FValid && FSrcWidth == Src.Width() && FSrcHeight == Src.Height() && FSrcRect == s &&
                    FWidth == dw && FHeight == dh && FMirror == Mirror && FSource.size() == n &&
                    std::memcmp(FSource.data(), Src.Bits(), n * sizeof(uint32_t)) == 0;
  if (!same) {
    FSource.assign(Src.Bits(), Src.Bits() + n);
    FSrcWidth = Src.Width();
    FSrcHeight = Src.Height();
    FSrcRect = s;
    FWidth = dw;
    FHeight = dh;
    FMirror = Mirror;
    FScaled.SetSize(static_cast<int32_t>(dw), static_cast<int32_t>(dh));
    const TClip whole{0, static_cast<int32_t>(dw), 0, static_cast<int32_t>(dh), 0, 0};
    DrawWith(FScaled, whole, Src, s, dw, dh, Mirror, TOpaqueOp{});
    FValid = true;
  }
  // Each target pixel is the resampled pixel of its index, combined as StretchDraw combines it.
  WithCombine(Src, [&](auto Op) {
    const int32_t n = c.X1 - c.X0;
    for (int32_t y = c.Y0; y < c.Y1; ++y) {
      const uint32_t* src = FScaled.ScanLine(static_cast<int32_t>(c.IY0) + (y - c.Y0)) + c.IX0;
      uint32_t* dst = Dst.ScanLine(y) + c.X0;
      for (int32_t i = 0; i < n; ++i) dst[i] = Op(src[i], dst[i]);
    }
  });
}

}  // namespace qm
