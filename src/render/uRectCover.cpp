#include "render/uRectCover.h"

#include <algorithm>
#include <climits>

namespace qm {

namespace {

struct TBandSpan {
  int32_t Band, Left, Right, Top, Bottom;
};

}  // namespace

void CoverRects(const TRect* Parts, size_t Count, int32_t BandHeight, int32_t Gap, std::vector<TRect>& Out) {
  Out.clear();
  if (BandHeight < 1) BandHeight = 1;
  if (Gap < 0) Gap = 0;
  // Each part cut into the bands it touches. Row numbers may be negative; floor division
  // keeps the bands aligned either way.
  const auto BandOf = [BandHeight](int32_t Row) -> int64_t {
    return Row >= 0 ? Row / BandHeight : -((-int64_t(Row) + BandHeight - 1) / BandHeight);
  };
  // Each part's first and last band, worked out once.
  struct TPartBands {
    const TRect* Part;
    int64_t First, Last;
  };
  std::vector<TPartBands> Ranges;
  Ranges.reserve(Count);
  int64_t MinBand = INT64_MAX, MaxBand = INT64_MIN;
  size_t Total = 0;
  for (size_t I = 0; I < Count; ++I) {
    const TRect& P = Parts[I];
    if (P.Right <= P.Left || P.Bottom <= P.Top) continue;
    Ranges.push_back(TPartBands{&P, BandOf(P.Top), BandOf(P.Bottom - 1)});
    MinBand = std::min(MinBand, Ranges.back().First);
    MaxBand = std::max(MaxBand, Ranges.back().Last);
    Total += static_cast<size_t>(Ranges.back().Last - Ranges.back().First + 1);
  }
  if (Total == 0) return;
  // The part P cut to band B.
  const auto SpanOf = [BandHeight](const TRect& P, int64_t B) {
    const int64_t BandTop = B * BandHeight, BandBottom = BandTop + BandHeight;
    return TBandSpan{static_cast<int32_t>(B), P.Left, P.Right, static_cast<int32_t>(std::max<int64_t>(P.Top, BandTop)),
                     static_cast<int32_t>(std::min<int64_t>(P.Bottom, BandBottom))};
  };
  const auto ByColumn = [](const TBandSpan& A, const TBandSpan& C) { return A.Left < C.Left; };
  std::vector<TBandSpan> Spans;
  const uint64_t BandRange = static_cast<uint64_t>(MaxBand - MinBand) + 1;
  if (BandRange > 2 * uint64_t(Total) + 1024) {
    // Parts scattered far apart (never a frame's): one sort of everything.
    Spans.reserve(Total);
    for (const TPartBands& R : Ranges)
      for (int64_t B = R.First; B <= R.Last; ++B) Spans.push_back(SpanOf(*R.Part, B));
    std::sort(Spans.begin(), Spans.end(),
              [&](const TBandSpan& A, const TBandSpan& C) { return A.Band != C.Band ? A.Band < C.Band : ByColumn(A, C); });
  } else {
    // Grouped by band with a counting pass (a frame's bands are few: its height over
    // BandHeight), then put in column order inside each band, where they are few too.
    const size_t Bands = static_cast<size_t>(BandRange);
    std::vector<size_t> Start(Bands + 1, 0);
    for (const TPartBands& R : Ranges)
      for (int64_t B = R.First; B <= R.Last; ++B) ++Start[static_cast<size_t>(B - MinBand) + 1];
    for (size_t B = 0; B < Bands; ++B) Start[B + 1] += Start[B];
    Spans.resize(Total);
    std::vector<size_t> Fill(Start.begin(), Start.end() - 1);
    for (const TPartBands& R : Ranges)
      for (int64_t B = R.First; B <= R.Last; ++B) Spans[Fill[static_cast<size_t>(B - MinBand)]++] = SpanOf(*R.Part, B);
    for (size_t B = 0; B < Bands; ++B)
      std::sort(Spans.begin() + static_cast<std::ptrdiff_t>(Start[B]),
                Spans.begin() + static_cast<std::ptrdiff_t>(Start[B + 1]), ByColumn);
  }

  // Open: the previous band's rectangles (indices into Out) from left to right; a new one
  // with the same columns that starts where one of them ends lengthens it instead.
  std::vector<size_t> Open, Next;
  int64_t OpenBand = INT64_MIN;
  size_t I = 0;
  while (I < Spans.size()) {
    const int32_t Band = Spans[I].Band;
    if (OpenBand == INT64_MIN || Band != OpenBand + 1) Open.clear();
    Next.clear();
    size_t Above = 0;
    while (I < Spans.size() && Spans[I].Band == Band) {
      TRect R{Spans[I].Left, Spans[I].Top, Spans[I].Right, Spans[I].Bottom};
      for (++I; I < Spans.size() && Spans[I].Band == Band && int64_t(Spans[I].Left) - R.Right < Gap; ++I) {
        R.Right = std::max(R.Right, Spans[I].Right);
        R.Top = std::min(R.Top, Spans[I].Top);
        R.Bottom = std::max(R.Bottom, Spans[I].Bottom);
      }
      while (Above < Open.size() && Out[Open[Above]].Left < R.Left) ++Above;
      if (Above < Open.size()) {
        TRect& Up = Out[Open[Above]];
        if (Up.Left == R.Left && Up.Right == R.Right && Up.Bottom == R.Top) {
          Up.Bottom = R.Bottom;
          Next.push_back(Open[Above]);
          continue;
        }
      }
      Next.push_back(Out.size());
      Out.push_back(R);
    }
    Open.swap(Next);
    OpenBand = Band;
  }
}

void PresentedCover(const TRect* Parts, size_t Count, const TRect& Visible, std::vector<TRect>& Out) {
  CoverRects(Parts, Count, PresentBandHeight, PresentBandGap, Out);
  size_t Kept = 0;
  for (const TRect& R : Out) {
    const TRect Cut{std::max(R.Left, Visible.Left), std::max(R.Top, Visible.Top), std::min(R.Right, Visible.Right),
                    std::min(R.Bottom, Visible.Bottom)};
    if (Cut.Right > Cut.Left && Cut.Bottom > Cut.Top) Out[Kept++] = Cut;
  }
  Out.resize(Kept);
}

}  // namespace qm
