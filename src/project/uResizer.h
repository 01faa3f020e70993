// Fitting a loaded scene to the size of the surface it will fill, before the engine starts.
#pragma once
#include <cstdint>

#include "project/uQZProject.h"

namespace qm {

// Scales the background (bilinear) and the mask (nearest neighbour, so every pixel keeps
// one of the mask colours) of Project to Width x Height, or, with Proportional, to the
// largest size of the picture's aspect that fits inside them. Amplitude follows the width
// ratio and JitterRange the height ratio. Project.Width/Height (the design size) stay.
// A zero or negative size, on either side, leaves the project untouched, as does a target
// beyond the picture limits.
void ResizeProject(bool Proportional, TProject& Project, int32_t Width, int32_t Height);

}  // namespace qm
