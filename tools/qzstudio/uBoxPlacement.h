// Where the Studio's message boxes stand: centred on its window, not under the pointer.
#pragma once
#include "gfx/uBitmap32.h"

namespace qzstudio {

// The rectangle of a Width x Height box centred on Owner, moved the least that keeps it on
// Screen (its top-left corner wins where the box is larger than the screen, so that the title
// bar stays in reach). An empty Owner centres it on Screen.
qm::TRect CentreBoxOn(const qm::TRect& Owner, int32_t Width, int32_t Height, const qm::TRect& Screen);

}  // namespace qzstudio
