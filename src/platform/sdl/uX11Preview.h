// The preview on X11: draws one picture into a window that belongs to another program.
#pragma once
#include "app/StandAloneScr.h"

struct _XDisplay;

namespace qm {

class TX11Preview : public TPreviewTarget {
 public:
  TX11Preview() = default;
  ~TX11Preview() override;
  bool WaitUntilVisible(int64_t Window) override;
  bool GetWindowSize(int64_t Window, int32_t& Width, int32_t& Height) override;
  void DrawPicture(int64_t Window, const TBitmap32& Picture) override;

  // How long a host window may take to appear before the preview gives up.
  static constexpr int VisibleTimeoutMs = 10000;

 private:
  bool Connect();
  _XDisplay* FDisplay = nullptr;
};

}  // namespace qm
