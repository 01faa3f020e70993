// Scaling a large photo down to a screen size before a scene is made of it. A photo of tens of
// megapixels costs the editor, the preview and the saver time and memory at every step, yet a
// screen shows a few megapixels: the scene is made at the size that still covers the chosen
// screen, so the saver never has to enlarge it there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"

namespace qzstudio {

struct TPictureSize {
  int32_t Width = 0, Height = 0;
  bool operator==(const TPictureSize&) const = default;
};

// The size a Width x Height picture takes when scaled, keeping its shape, to the smallest size
// that still covers a ScreenW x ScreenH screen: one side equals the screen's, the other is at
// least the screen's. A picture that already fits, or a screen size that is not positive,
// gives the picture's own size (a picture is never enlarged). Sides round to the nearest
// pixel, halves to even, and are at least 1.
TPictureSize CoveringSize(int32_t Width, int32_t Height, int32_t ScreenW, int32_t ScreenH);

// One choice offered for a new scene's picture.
struct TScaleOption {
  TPictureSize Screen;  // the screen size chosen; 0 x 0 for "keep full size"
  TPictureSize Result;  // the picture's size after scaling
  std::string Label;    // "1920 x 1080 screen (picture 1920 x 1440)", "Keep full size (8000 x 6000)"
};

// The choices for a Width x Height picture on a machine whose largest monitor is MonitorW x
// MonitorH: that monitor's size first (the default), then the common screen sizes that make
// the picture smaller, larger screens first, each result size once, and "keep full size"
// last. Empty when the picture is not larger than the largest monitor (nothing to offer);
// without a known monitor (0 x 0) every common size that makes the picture smaller is offered.
std::vector<TScaleOption> ScaleDownOptions(int32_t Width, int32_t Height, int32_t MonitorW, int32_t MonitorH);

// Replaces Picture by itself scaled down to Width x Height, each pixel the average of the box of
// source pixels under it (the Draft filter of StretchDraw); the full-size pixels are freed.
// Nothing happens when neither side gets smaller. Picture's drawing set-up is kept.
void ScaleDownPicture(qm::TBitmap32& Picture, int32_t Width, int32_t Height);

}  // namespace qzstudio
