/*
 * Geometry for scene windows and monitors. PlaceSceneWindow centres or shrinks a window, and
 * ParseMonitorLayout reads "WxH+X+Y" lists. TFrameMapping precomputes per-column and per-row
 * lookup tables for nearest-neighbour copying of a frame into a pixel buffer, and maps changed
 * frame parts to target rectangles. TMirrorView owns one mapping per view and records when the
 * next frame must go out whole, and OpenMirrorWindows opens windows only for monitors that overlap
 * none already shown.
 */
#include "app/uMonitors.h"

#include <algorithm>
#include <cstring>

#include "project/uResizer.h"

namespace qm {

namespace {

// Reads at most 7 digits, and an eighth digit is a failure rather than the start of the next
// token. No digits also fails, and a sign is taken only when Signed.
bool ReadNumber(const std::string& Text, size_t& I, int64_t& Value, bool Signed) {
  bool Negative = false;
  if (Signed && I < Text.size() && (Text[I] == '+' || Text[I] == '-')) Negative = Text[I++] == '-';
  const size_t Start = I;
  Value = 0;
  while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9' && I - Start < 7) Value = Value * 10 + (Text[I++] - '0');
  if (I == Start || (I < Text.size() && Text[I] >= '0' && Text[I] <= '9')) return false;
  if (Negative) Value = -Value;
  return true;
}

// Target position (relative to the destination's start) of the first pixel showing frame
// position P, for a frame side F shown over D pixels: ceil(P * D / F).
int64_t FirstShowing(int64_t P, int64_t F, int64_t D) { return (P * D + F - 1) / F; }

}  // namespace

// A scene that fits the work area is centred on the whole screen, not on the work area. Otherwise
// its aspect is fitted inside the work area less the frame. For example, 1600x1200 in a 1280x1000
// area with a 10x40 frame gives available 1270x960; since 1600*960 > 1200*1270 the width is used,
// so the client is 1270x953 and the outer window is 1280x993 at top offset 3.
TRect PlaceSceneWindow(int32_t SceneW, int32_t SceneH, int32_t ScreenW, int32_t ScreenH, const TRect& Work,
                       int32_t FrameW, int32_t FrameH) {
  SceneW = std::max(1, SceneW);
  SceneH = std::max(1, SceneH);
  if (SceneW <= Work.Width() && SceneH <= Work.Height()) {
    const int32_t Left = (ScreenW - SceneW) / 2, Top = (ScreenH - SceneH) / 2;
    return TRect{Left, Top, Left + SceneW, Top + SceneH};
  }
  const int64_t AvailW = std::max(1, Work.Width() - FrameW), AvailH = std::max(1, Work.Height() - FrameH);
  int64_t ClientW, ClientH;
  if (int64_t{SceneW} * AvailH <= int64_t{SceneH} * AvailW) {
    ClientH = AvailH;
    // (a*2+b)/(2b) rounds a/b to the nearest integer instead of truncating, with a floor of 1.
    ClientW = std::max<int64_t>(1, (int64_t{SceneW} * AvailH * 2 + SceneH) / (2 * int64_t{SceneH}));
  } else {
    ClientW = AvailW;
    ClientH = std::max<int64_t>(1, (int64_t{SceneH} * AvailW * 2 + SceneW) / (2 * int64_t{SceneW}));
  }
  const int32_t OuterW = static_cast<int32_t>(ClientW) + FrameW, OuterH = static_cast<int32_t>(ClientH) + FrameH;
  const int32_t Left = Work.Left + (Work.Width() - OuterW) / 2, Top = Work.Top + (Work.Height() - OuterH) / 2;
  return TRect{Left, Top, Left + OuterW, Top + OuterH};
}

// Entries are separated by commas or whitespace, and one malformed entry empties the whole result.
// For example, "1920x1080+0+0,1280x1024+1920-56" gives {0,0,1920,1080} and {1920,-56,3200,968};
// the sign tested before X and Y is read by ReadNumber as part of the number.
std::vector<TRect> ParseMonitorLayout(const std::string& Text) {
  std::vector<TRect> Monitors;
  size_t I = 0;
  for (;;) {
    while (I < Text.size() && (Text[I] == ',' || Text[I] == ' ' || Text[I] == '\t' || Text[I] == '\n' || Text[I] == '\r'))
      ++I;
    if (I >= Text.size()) break;
    int64_t W, H, X, Y;
    if (!ReadNumber(Text, I, W, false) || I >= Text.size() || Text[I++] != 'x' || !ReadNumber(Text, I, H, false) ||
        I >= Text.size() || (Text[I] != '+' && Text[I] != '-') || !ReadNumber(Text, I, X, true) || I >= Text.size() ||
        (Text[I] != '+' && Text[I] != '-') || !ReadNumber(Text, I, Y, true) || W <= 0 || H <= 0)
      return {};
    // Anything other than a separator directly after Y, such as "+0+0x", rejects the layout.
    if (I < Text.size() && Text[I] != ',' && Text[I] != ' ' && Text[I] != '\t' && Text[I] != '\n' && Text[I] != '\r')
      return {};
    Monitors.push_back(TRect{static_cast<int32_t>(X), static_cast<int32_t>(Y), static_cast<int32_t>(X + W),
                             static_cast<int32_t>(Y + H)});
  }
  return Monitors;
}

// Covered is Dest clipped to the target's bounds. An empty frame or nothing covered clears the
// tables, so TargetOf and Draw then return empty rectangles. Each covered target column holds the
// frame column floor((X-Dest.Left)*FrameW/DW); a frame 4 wide over 8 pixels gives 0,0,1,1,2,2,3,3.
void TFrameMapping::Set(int32_t FrameW, int32_t FrameH, const TRect& Dest, int32_t TargetW, int32_t TargetH) {
  FFrameW = std::max(0, FrameW);
  FFrameH = std::max(0, FrameH);
  FDest = Dest;
  FCovered = TRect{std::max(0, Dest.Left), std::max(0, Dest.Top), std::min(TargetW, Dest.Right),
                   std::min(TargetH, Dest.Bottom)};
  if (FFrameW == 0 || FFrameH == 0 || FCovered.Right <= FCovered.Left || FCovered.Bottom <= FCovered.Top) {
    FCovered = TRect{};
    FColumns.clear();
    FRows.clear();
    return;
  }
  // With equal sizes the column table is consecutive, which is what lets Draw copy whole rows with
  // memcpy.
  FUnscaled = Dest.Width() == FFrameW && Dest.Height() == FFrameH;
  const int64_t DW = Dest.Width(), DH = Dest.Height();
  FColumns.resize(static_cast<size_t>(FCovered.Width()));
  for (int32_t X = FCovered.Left; X < FCovered.Right; ++X)
    FColumns[static_cast<size_t>(X - FCovered.Left)] = static_cast<int32_t>((X - Dest.Left) * int64_t(FFrameW) / DW);
  FRows.resize(static_cast<size_t>(FCovered.Height()));
  for (int32_t Y = FCovered.Top; Y < FCovered.Bottom; ++Y)
    FRows[static_cast<size_t>(Y - FCovered.Top)] = static_cast<int32_t>((Y - Dest.Top) * int64_t(FFrameH) / DH);
}

// Gives the target pixels whose lookups fall inside Part, using the ceiling at both edges. In the
// 4-to-8 example, columns 1 to 3 map to FirstShowing(1)=2 and FirstShowing(3)=6, and the target
// columns 2 to 5 do look up columns 1,1,2,2.
TRect TFrameMapping::TargetOf(const TRect& Part) const {
  if (FColumns.empty()) return TRect{};
  const int32_t PL = std::clamp(Part.Left, 0, FFrameW), PR = std::clamp(Part.Right, 0, FFrameW);
  const int32_t PT = std::clamp(Part.Top, 0, FFrameH), PB = std::clamp(Part.Bottom, 0, FFrameH);
  if (PR <= PL || PB <= PT) return TRect{};
  const int64_t DW = FDest.Width(), DH = FDest.Height();
  TRect T{static_cast<int32_t>(FDest.Left + FirstShowing(PL, FFrameW, DW)),
          static_cast<int32_t>(FDest.Top + FirstShowing(PT, FFrameH, DH)),
          static_cast<int32_t>(FDest.Left + FirstShowing(PR, FFrameW, DW)),
          static_cast<int32_t>(FDest.Top + FirstShowing(PB, FFrameH, DH))};
  T.Left = std::max(T.Left, FCovered.Left);
  T.Top = std::max(T.Top, FCovered.Top);
  T.Right = std::min(T.Right, FCovered.Right);
  T.Bottom = std::min(T.Bottom, FCovered.Bottom);
  if (T.Right <= T.Left || T.Bottom <= T.Top) return TRect{};
  return T;
}

// A frame whose size differs from the mapping's draws nothing. Pitch counts pixels, not bytes, and
// Target is indexed in absolute target coordinates; the rectangle written is returned.
TRect TFrameMapping::Draw(const TBitmap32& Frame, const TRect& Part, uint32_t* Target, size_t Pitch) const {
  if (Frame.Width() != FFrameW || Frame.Height() != FFrameH) return TRect{};
  const TRect T = TargetOf(Part);
  if (T.Right <= T.Left) return T;
  const int32_t* Columns = FColumns.data() + (T.Left - FCovered.Left);
  const size_t Count = static_cast<size_t>(T.Width());
  for (int32_t Y = T.Top; Y < T.Bottom; ++Y) {
    const uint32_t* Source = Frame.ScanLine(FRows[static_cast<size_t>(Y - FCovered.Top)]);
    uint32_t* Row = Target + static_cast<size_t>(Y) * Pitch + T.Left;
    if (FUnscaled) {
      std::memcpy(Row, Source + Columns[0], Count * 4);
    } else {
      for (size_t I = 0; I < Count; ++I) Row[I] = Source[Columns[I]];
    }
  }
  return T;
}

// While unseen, frames are neither counted nor drawn, and the next frame once seen again is sent
// whole.
bool TMirrorView::TakesFrame() {
  if (!Seen) {
    SendWhole = true;
    return false;
  }
  ++Frames;
  return true;
}

// Refits only when the frame's size has changed; the new mapping always forces the next frame to
// go out whole.
bool TMirrorView::Refit(const TBitmap32& Frame, const TSceneFit& Fit, int32_t TargetW, int32_t TargetH) {
  if (FrameW == Frame.Width() && FrameH == Frame.Height()) return false;
  FrameW = Frame.Width();
  FrameH = Frame.Height();
  Map.Set(FrameW, FrameH, FitOnMonitor(Fit.Stretch, Fit.Proportional, FrameW, FrameH, TargetW, TargetH), TargetW,
          TargetH);
  SendWhole = true;
  return true;
}

// Draws the whole frame when Parts is null or a whole send is pending, but returns true only for
// the pending case. Changed receives only non-empty target rectangles.
bool TMirrorView::Draw(const TBitmap32& Frame, const TRect* Parts, size_t Count, uint32_t* Target, size_t Pitch,
                       std::vector<TRect>& Changed) {
  Changed.clear();
  const bool Whole = SendWhole;
  SendWhole = false;
  if (!Parts || Whole) {
    const TRect R = Map.Draw(Frame, TRect{0, 0, Frame.Width(), Frame.Height()}, Target, Pitch);
    if (R.Right > R.Left) Changed.push_back(R);
    return Whole;
  }
  for (size_t I = 0; I < Count; ++I) {
    const TRect R = Map.Draw(Frame, Parts[I], Target, Pitch);
    if (R.Right > R.Left) Changed.push_back(R);
  }
  return false;
}

// The first monitor is always treated as shown and is never passed to Open, and fewer than two
// monitors open nothing. A monitor overlapping a shown one is taken as a clone, and one whose Open
// fails is not recorded, so later monitors overlapping it may still open.
void OpenMirrorWindows(const std::vector<TRect>& Monitors, const std::function<bool(size_t Index)>& Open) {
  if (Monitors.size() < 2) return;
  auto Overlap = [](const TRect& A, const TRect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
  };
  std::vector<TRect> Shown{Monitors.front()};
  for (size_t I = 1; I < Monitors.size(); ++I) {
    bool Clone = false;
    for (const TRect& Other : Shown) Clone = Clone || Overlap(Monitors[I], Other);
    if (!Clone && Open(I)) Shown.push_back(Monitors[I]);
  }
}

}  // namespace qm
