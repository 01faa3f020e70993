// Undo and redo. A mask step keeps the rectangle's pixels before and after the edit, row after
// row as one stream of words, packed as runs and literal stretches: a header word holds
// Count << 1 | 1 for Count copies of the one word that follows, or Count << 1 for Count words
// copied as they are. Masks are long runs of a few colours, so a whole-picture fill packs to a
// handful of words, and noise costs a header word per stretch at worst.
#include "uUndoStack.h"

#include <algorithm>
#include <utility>

namespace qzstudio {

namespace {

// Runs shorter than this cost no less as part of a literal stretch.
constexpr uint32_t MinRun = 3;

class TPacker {
 public:
  void Add(const uint32_t* P, int32_t N) {
    int32_t i = 0;
    while (i < N) {
      if (FRunCount != 0 && P[i] == FRunValue) {
        int32_t j = i + 1;
        while (j < N && P[j] == FRunValue) ++j;
        FRunCount += uint32_t(j - i);
        i = j;
        continue;
      }
      FlushRun();
      FRunValue = P[i++];
      FRunCount = 1;
    }
  }
  std::vector<uint32_t> Finish() {
    FlushRun();
    CloseLiteral();
    FOut.shrink_to_fit();
    return std::move(FOut);
  }

 private:
  void FlushRun() {
    if (FRunCount >= MinRun) {
      CloseLiteral();
      FOut.push_back(FRunCount << 1 | 1u);
      FOut.push_back(FRunValue);
    } else {
      if (FLiteral == NoLiteral && FRunCount != 0) {
        FLiteral = FOut.size();
        FOut.push_back(0);
      }
      FOut.insert(FOut.end(), FRunCount, FRunValue);
    }
    FRunCount = 0;
  }
  void CloseLiteral() {
    if (FLiteral == NoLiteral) return;
    FOut[FLiteral] = uint32_t(FOut.size() - FLiteral - 1) << 1;
    FLiteral = NoLiteral;
  }

  static constexpr size_t NoLiteral = ~size_t(0);
  std::vector<uint32_t> FOut;
  size_t FLiteral = NoLiteral;  // index of the open literal stretch's header word
  uint32_t FRunValue = 0, FRunCount = 0;
};

std::vector<uint32_t> Pack(const qm::TBitmap32& B, const qm::TRect& R) {
  TPacker packer;
  for (int32_t y = R.Top; y < R.Bottom; ++y) packer.Add(B.ScanLine(y) + R.Left, R.Width());
  return packer.Finish();
}

// Writes a packed stream back into R of B; the stream was made from a rectangle of this size.
void Unpack(const std::vector<uint32_t>& Packed, qm::TBitmap32& B, const qm::TRect& R) {
  const int32_t w = R.Width();
  int32_t y = R.Top, x = 0;
  size_t i = 0;
  while (i < Packed.size() && y < R.Bottom) {
    const uint32_t header = Packed[i++];
    uint32_t count = header >> 1;
    const bool run = (header & 1u) != 0;
    while (count != 0 && y < R.Bottom) {
      if (run && i >= Packed.size()) return;
      const int32_t take = int32_t(std::min<uint32_t>(count, uint32_t(w - x)));
      uint32_t* dst = B.ScanLine(y) + R.Left + x;
      if (run) {
        std::fill(dst, dst + take, Packed[i]);
      } else {
        if (Packed.size() - i < size_t(take)) return;
        std::copy(Packed.begin() + std::ptrdiff_t(i), Packed.begin() + std::ptrdiff_t(i + size_t(take)), dst);
        i += size_t(take);
      }
      count -= uint32_t(take);
      x += take;
      if (x == w) x = 0, ++y;
    }
    if (run) ++i;
  }
}

// The smallest rectangle inside R where A and B differ; empty when they agree.
qm::TRect DifferingPart(const qm::TBitmap32& A, const qm::TBitmap32& B, const qm::TRect& R) {
  int32_t left = R.Right, right = R.Left - 1, top = R.Bottom, bottom = R.Top - 1;
  for (int32_t y = R.Top; y < R.Bottom; ++y) {
    const uint32_t* a = A.ScanLine(y);
    const uint32_t* b = B.ScanLine(y);
    int32_t x0 = R.Left, x1 = R.Right - 1;
    while (x0 <= x1 && a[x0] == b[x0]) ++x0;
    if (x0 > x1) continue;
    while (a[x1] == b[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < left) return {};
  return {left, top, right + 1, bottom + 1};
}

}  // namespace

struct TUndoStack::TStep {
  std::string Label;
  std::function<void(bool Redo)> Apply;  // set for a settings step only
  int32_t Width = 0, Height = 0;         // the mask's size when recorded
  qm::TRect Rect;
  std::vector<uint32_t> Before, After;

  size_t Bytes() const { return (Before.size() + After.size()) * sizeof(uint32_t); }
};

TUndoStack::TUndoStack(size_t MaxSteps, size_t MaxBytes)
    : FMaxSteps(std::max(MaxSteps, MinSteps)), FMaxBytes(MaxBytes) {}

TUndoStack::~TUndoStack() = default;

void TUndoStack::BeginMaskEdit(const qm::TBitmap32& Mask) {
  FBefore.Assign(Mask);
  FOpen = true;
}

void TUndoStack::EndMaskEdit(const qm::TBitmap32& Mask, const qm::TRect& Changed, const std::string& Label) {
  if (!FOpen) return;
  FOpen = false;
  // The copy is a whole mask (192 MB for a 48-megapixel photo); it is not kept between edits.
  const qm::TBitmap32 before = std::move(FBefore);
  FBefore = qm::TBitmap32();
  if (Mask.Width() != before.Width() || Mask.Height() != before.Height()) return;
  const qm::TRect clipped{std::max(Changed.Left, 0), std::max(Changed.Top, 0), std::min(Changed.Right, Mask.Width()),
                          std::min(Changed.Bottom, Mask.Height())};
  if (clipped.Right <= clipped.Left || clipped.Bottom <= clipped.Top) return;
  // The caller's rectangle may be loose; only the part that really changed is kept.
  const qm::TRect r = DifferingPart(before, Mask, clipped);
  if (r.Right <= r.Left) return;
  auto step = std::make_unique<TStep>();
  step->Label = Label;
  step->Width = Mask.Width();
  step->Height = Mask.Height();
  step->Rect = r;
  step->Before = Pack(before, r);
  step->After = Pack(Mask, r);
  Push(std::move(step));
}

void TUndoStack::PushSettings(const std::string& Label, std::function<void(bool Redo)> Apply) {
  if (!Apply) return;
  auto step = std::make_unique<TStep>();
  step->Label = Label;
  step->Apply = std::move(Apply);
  Push(std::move(step));
}

void TUndoStack::Push(std::unique_ptr<TStep> Step) {
  for (const auto& s : FUndone) FBytes -= s->Bytes();
  FUndone.clear();
  FBytes += Step->Bytes();
  FDone.push_back(std::move(Step));
  Trim();
}

void TUndoStack::Trim() {
  size_t drop = 0;
  const size_t count = FDone.size();
  while (count - drop > FMaxSteps || (FBytes > FMaxBytes && count - drop > MinSteps)) {
    FBytes -= FDone[drop]->Bytes();
    ++drop;
  }
  FDone.erase(FDone.begin(), FDone.begin() + std::ptrdiff_t(drop));
}

std::string TUndoStack::UndoLabel() const { return FDone.empty() ? std::string() : FDone.back()->Label; }
std::string TUndoStack::RedoLabel() const { return FUndone.empty() ? std::string() : FUndone.back()->Label; }

namespace {

// Moves the last step of From to To after applying it; a mask step recorded at another size
// than Mask's is thrown away instead.
template <class TList>
qm::TRect MoveStep(TList& From, TList& To, size_t& Bytes, qm::TBitmap32& Mask, bool Redo) {
  if (From.empty()) return {};
  auto& step = *From.back();
  qm::TRect changed{};
  if (step.Apply) {
    step.Apply(Redo);
  } else if (step.Width != Mask.Width() || step.Height != Mask.Height()) {
    Bytes -= step.Bytes();
    From.pop_back();
    return {};
  } else {
    Unpack(Redo ? step.After : step.Before, Mask, step.Rect);
    changed = step.Rect;
  }
  To.push_back(std::move(From.back()));
  From.pop_back();
  return changed;
}

}  // namespace

qm::TRect TUndoStack::Undo(qm::TBitmap32& Mask) {
  return MoveStep(FDone, FUndone, FBytes, Mask, false);
}

qm::TRect TUndoStack::Redo(qm::TBitmap32& Mask) {
  return MoveStep(FUndone, FDone, FBytes, Mask, true);
}

void TUndoStack::Clear() {
  FDone.clear();
  FUndone.clear();
  FBytes = 0;
  FOpen = false;
  FBefore = qm::TBitmap32();
}

}  // namespace qzstudio
