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
// With LeaveMask the mask keeps its own size and MaskScaleWidth/Height tell the engine the
// size it stands for: the same water, without a full-size mask where only the engine reads it.
void ResizeProject(bool Proportional, TProject& Project, int32_t Width, int32_t Height, bool LeaveMask = false);

// The largest size of a W x H picture's aspect that fits inside Width x Height (the rule
// ResizeProject follows); false when either size is not positive or a side rounds to nothing.
bool ProportionalSize(int32_t W, int32_t H, int32_t& Width, int32_t& Height);

// Where a frame of FrameW x FrameH, fitted to the primary monitor, goes on another monitor of
// MonitorW x MonitorH under the same settings, in that monitor's pixels: unscaled and centred
// without Stretch; filling it with Stretch; with Proportional as large as its aspect allows,
// centred. Centring truncates toward zero, as on the primary; the rectangle may reach outside.
TRect FitOnMonitor(bool Stretch, bool Proportional, int32_t FrameW, int32_t FrameH, int32_t MonitorW, int32_t MonitorH);

}  // namespace qm
