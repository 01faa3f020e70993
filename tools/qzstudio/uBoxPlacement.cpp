/*
 * Centres a box on its owner window, or on the screen when the owner is empty, then shifts it the
 * least that keeps it on the screen.
 */
#include "uBoxPlacement.h"

#include <algorithm>

namespace qzstudio {

qm::TRect CentreBoxOn(const qm::TRect& Owner, int32_t Width, int32_t Height, const qm::TRect& Screen) {
  const qm::TRect& Over = Owner.Width() > 0 && Owner.Height() > 0 ? Owner : Screen;
  // In 64 bits: window coordinates far off the screen cannot overflow.
  int64_t Left = Over.Left + (int64_t(Over.Width()) - Width) / 2;
  int64_t Top = Over.Top + (int64_t(Over.Height()) - Height) / 2;
  // The max is taken last, so the left edge wins: with a screen 0..800 and Width 1000, min gives
  // -200 and max gives 0.
  Left = std::max<int64_t>(std::min<int64_t>(Left, int64_t(Screen.Right) - Width), Screen.Left);
  Top = std::max<int64_t>(std::min<int64_t>(Top, int64_t(Screen.Bottom) - Height), Screen.Top);
  return {int32_t(Left), int32_t(Top), int32_t(Left + Width), int32_t(Top + Height)};
}

}  // namespace qzstudio
