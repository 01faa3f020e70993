// New from picture with a photo larger than the screens here: how large the scene's picture
// is to be.
#pragma once
#include <string>
#include <vector>

#include "uScaleDown.h"

class Fl_Window;

namespace qzstudio {

// Asks, over the window Over, for the picture Name of Width x Height, which of Options
// (ScaleDownOptions, not empty) to take; the first is proposed. Chosen gets the option's
// screen size (0 x 0 for keep full size). False when the user cancels: no scene is to be made.
bool AskScaleDown(const Fl_Window* Over, const std::string& Name, int32_t Width, int32_t Height,
                  const std::vector<TScaleOption>& Options, TPictureSize& Chosen);

// The size of the largest monitor (by area); 0 x 0 when none is known.
TPictureSize LargestMonitor();

}  // namespace qzstudio
