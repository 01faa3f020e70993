// Showing the saver's frames on more than one monitor: the layout of the monitors, and the
// copy of a frame, or of the parts of it that changed, onto another monitor at the place and
// size the fitting settings give it there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"

namespace qm {

// "WxH+X+Y" monitors separated by commas or white space, the primary first, as in
// "1920x1080+1920+0,1920x1080+0+0". Empty when any entry is malformed or has no size.
std::vector<TRect> ParseMonitorLayout(const std::string& Text);

// The outer bounds of the windowed player's window for a scene of SceneW x SceneH, the window
// having a frame FrameW wider and FrameH taller than its client area: centred on the screen,
// the scene's size, where that fits in the work area (Work); a larger one shrunk to fit inside
// the work area with its client area keeping the scene's shape, and centred in it.
TRect PlaceSceneWindow(int32_t SceneW, int32_t SceneH, int32_t ScreenW, int32_t ScreenH, const TRect& Work,
                       int32_t FrameW, int32_t FrameH);

// A frame of FrameW x FrameH shown at Dest (target pixels; it may reach outside the target)
// on a target of TargetW x TargetH, each target pixel taking the frame pixel its position
// maps to. Columns and rows are worked out once, so that a frame costs only the copy.
class TFrameMapping {
 public:
  void Set(int32_t FrameW, int32_t FrameH, const TRect& Dest, int32_t TargetW, int32_t TargetH);
  const TRect& Dest() const { return FDest; }
  // The part of the target the frame covers.
  const TRect& Covered() const { return FCovered; }
  // The target pixels that show frame pixels inside Part (frame coordinates), clipped to
  // the target; empty when none do.
  TRect TargetOf(const TRect& Part) const;
  // Copies what the target shows of Part into Target (rows of Pitch words); returns the
  // target rectangle written.
  TRect Draw(const TBitmap32& Frame, const TRect& Part, uint32_t* Target, size_t Pitch) const;

 private:
  int32_t FFrameW = 0, FFrameH = 0;
  TRect FDest, FCovered;
  bool FUnscaled = false;
  std::vector<int32_t> FColumns;  // frame column of each covered target column
  std::vector<int32_t> FRows;     // frame row of each covered target row
};

// How the scene is fitted, which every other monitor follows; unknown until the form says.
struct TSceneFit {
  bool Known = false;
  bool Stretch = false;
  bool Proportional = false;
};

// One window over another monitor as the rules for every platform see it: where it is,
// whether anybody can see it, and how it is sent the frames.
struct TMirrorView {
  TRect Monitor;
  bool Seen = true;
  int Frames = 0;  // frames it has been sent
  TFrameMapping Map;
  int32_t FrameW = -1, FrameH = -1;  // the frame size Map was set for; -1: set it again
  bool SendWhole = true;

  // Whether it takes a frame now: a covered one takes none, and the whole one once seen again.
  bool TakesFrame();
  // Sets Map again when the frame's or the target's size has changed since (or the fit has):
  // true then, and the target, cleared by the caller, is all sent with the next frame.
  bool Refit(const TBitmap32& Frame, const TSceneFit& Fit, int32_t TargetW, int32_t TargetH);
  // Writes Frame into Target (rows of Pitch words): its Parts, or all of it where there are
  // none or the window is to be sent whole. True: send all of the target; otherwise Changed
  // lists the target rectangles written.
  bool Draw(const TBitmap32& Frame, const TRect* Parts, size_t Count, uint32_t* Target, size_t Pitch,
            std::vector<TRect>& Changed);
};

// Opens a window over each monitor after the first (the primary) that clones part of none
// shown already, which shows that one's window: Open(Index) says whether one opened there.
void OpenMirrorWindows(const std::vector<TRect>& Monitors, const std::function<bool(size_t Index)>& Open);

}  // namespace qm
