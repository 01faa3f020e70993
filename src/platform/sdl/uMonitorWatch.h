// The monitors the saver's windows go on, read at the start and again once a second to
// follow one that comes or goes: X11's (through TX11Screen, which sees Xinerama heads that
// SDL does not), or under Wayland the outputs as SDL numbers them.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/uBitmap32.h"

namespace qm {

class TX11Screen;

class TMonitorWatch {
 public:
  explicit TMonitorWatch(TX11Screen& Screen) : FScreen(Screen) {}
  // Reads the monitors now: Wayland's outputs under SDL's Wayland driver, else X11's.
  void Start(bool Wayland);
  // Reads them again when a while has passed: true when the layout has changed.
  bool Poll();
  // The primary first; empty when nothing could tell (or before Start).
  const std::vector<TRect>& Monitors() const { return FMonitors; }

 private:
  std::vector<TRect> Read();

  TX11Screen& FScreen;
  bool FWayland = false;
  std::vector<TRect> FMonitors;
  uint32_t FRead = 0;
};

}  // namespace qm
