// The preview on Windows: a child window of the host's preview window, sized to its client
// area, that shows the scene's background scaled to fill it and paints it again whenever
// Windows asks. It lives until the host closes it or the host's window goes.
#pragma once
#include <cstdint>

#include "app/StandAloneScr.h"
#include "gfx/uBitmap32.h"

struct HWND__;

namespace qm {

class TWinPreview : public TPreviewTarget {
 public:
  TWinPreview() = default;
  ~TWinPreview() override;
  TWinPreview(const TWinPreview&) = delete;
  TWinPreview& operator=(const TWinPreview&) = delete;

  bool WaitUntilVisible(int64_t Window) override;
  // The host window's client size: the child covers exactly that.
  bool GetWindowSize(int64_t Window, int32_t& Width, int32_t& Height) override;
  // Creates the child window over the host's client area and shows Picture in it.
  void DrawPicture(int64_t Window, const TBitmap32& Picture) override;

  bool HasWindow() const { return FChild != nullptr; }
  // Runs the child window until it or its parent has gone; at once when there is none.
  void Run();

  // The window procedure's work.
  intptr_t HandleMessage(HWND__* Window, uint32_t Message, uintptr_t WParam, intptr_t LParam);

  static constexpr int VisibleTimeoutMs = 10000;
  // How often the child looks whether its parent is still there and still of its size.
  static constexpr unsigned ParentCheckMs = 250;

 private:
  void FitToParent();

  HWND__* FParent = nullptr;
  HWND__* FChild = nullptr;
  TBitmap32 FPicture;
};

}  // namespace qm
