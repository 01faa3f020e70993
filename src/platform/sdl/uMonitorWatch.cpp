#include "platform/sdl/uMonitorWatch.h"

#include <SDL.h>

#include "base/uClock.h"
#include "base/uMath.h"
#include "platform/sdl/uX11Screen.h"

namespace qm {

namespace {

// How often the monitors are read again, to follow one that comes or goes.
constexpr uint32_t MonitorPollMs = 1000;

}  // namespace

std::vector<TRect> TMonitorWatch::Read() {
  if (!FWayland) return FScreen.Monitors();
  // The compositor lays out its outputs; SDL numbers them, and a window goes full screen on
  // one by that number, so the list keeps SDL's order.
  std::vector<TRect> Layout;
  for (int I = 0; I < SDL_GetNumVideoDisplays(); ++I) {
    SDL_Rect R{};
    if (SDL_GetDisplayBounds(I, &R) == 0 && R.w > 0 && R.h > 0) Layout.push_back(TRect{R.x, R.y, R.x + R.w, R.y + R.h});
  }
  return Layout;
}

void TMonitorWatch::Start(bool Wayland) {
  FWayland = Wayland;
  FMonitors = Read();
  FRead = GetTickCount();
}

bool TMonitorWatch::Poll() {
  const uint32_t Now = GetTickCount();
  if (TickDiff(Now, FRead) < MonitorPollMs) return false;
  FRead = Now;
  std::vector<TRect> Layout = Read();
  if (Layout.empty() || Layout == FMonitors) return false;
  FMonitors = std::move(Layout);
  return true;
}

}  // namespace qm
