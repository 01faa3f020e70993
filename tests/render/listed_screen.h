// A screen kept up to date the way a window is: sent the whole frame, or only the parts the
// engine lists as changed whenever it can, so that tests can check those parts are enough.
#pragma once
#include <cstdint>
#include <vector>

#include "render/uAnimEngine.h"

namespace qmtest {

struct TScreen {
  std::vector<uint32_t> Pixels;
  const qm::TBitmap32* Shown = nullptr;
  uint64_t Frame = 0;
  int PartialUpdates = 0;
  void Show(const qm::TAnimEngine& Engine, const qm::TBitmap32& Out) {
    const qm::TRectList* changes = Engine.FrameChanges();
    const size_t w = static_cast<size_t>(Out.Width());
    if (changes && Shown == &Out && Engine.FrameNumber() == Frame + 1) {
      for (size_t i = 0; i < changes->Count(); ++i) {
        const qm::TRect& r = (*changes)[i];
        for (int32_t y = r.Top; y < r.Bottom; ++y)
          for (int32_t x = r.Left; x < r.Right; ++x) Pixels[static_cast<size_t>(y) * w + x] = Out.Pixel(x, y);
      }
      ++PartialUpdates;
    } else {
      Pixels.assign(Out.Bits(), Out.Bits() + w * static_cast<size_t>(Out.Height()));
    }
    Shown = &Out;
    Frame = Engine.FrameNumber();
  }
};

}  // namespace qmtest
