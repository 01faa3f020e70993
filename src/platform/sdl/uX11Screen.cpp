#include "platform/sdl/uX11Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/uMonitors.h"
#include "base/uClock.h"
#include "base/uMath.h"

namespace qm {

namespace {

// X errors go to one handler for the whole process. A protocol error is the late report of
// one request that failed (a window already gone, say), not a broken connection: the saver
// goes on rather than let Xlib's default handler end it. A lost connection still ends it.
Display* GOurDisplay = nullptr;
int OnXError(Display*, XErrorEvent*) { return 0; }

std::vector<TRect> LayoutFromEnvironment() {
  const char* Value = std::getenv("QUILLMERE_MONITORS");
  if (!Value || !*Value) return {};
  std::string Text = Value;
  if (Text[0] == '/') {
    std::ifstream In(Text);
    Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  return ParseMonitorLayout(Text);
}

std::vector<TRect> RandrMonitors(Display* D) {
  std::vector<TRect> Result;
  int Event = 0, Error = 0, Major = 0, Minor = 0;
  if (!XRRQueryExtension(D, &Event, &Error) || !XRRQueryVersion(D, &Major, &Minor) || Major < 1 ||
      (Major == 1 && Minor < 5))
    return Result;
  int Count = 0;
  XRRMonitorInfo* Info = XRRGetMonitors(D, DefaultRootWindow(D), True, &Count);
  if (!Info) return Result;
  for (int I = 0; I < Count; ++I) {
    const TRect R{Info[I].x, Info[I].y, Info[I].x + Info[I].width, Info[I].y + Info[I].height};
    if (R.Width() <= 0 || R.Height() <= 0) continue;
    if (Info[I].primary) Result.insert(Result.begin(), R);
    else Result.push_back(R);
  }
  XRRFreeMonitors(Info);
  return Result;
}

std::vector<TRect> XineramaHeads(Display* D) {
  std::vector<TRect> Result;
  int Event = 0, Error = 0;
  if (!XineramaQueryExtension(D, &Event, &Error) || !XineramaIsActive(D)) return Result;
  int Count = 0;
  XineramaScreenInfo* Heads = XineramaQueryScreens(D, &Count);
  if (!Heads) return Result;
  for (int I = 0; I < Count; ++I) {
    const TRect R{Heads[I].x_org, Heads[I].y_org, Heads[I].x_org + Heads[I].width, Heads[I].y_org + Heads[I].height};
    // Clone heads show the same pixels; one window covers them all.
    if (R.Width() > 0 && R.Height() > 0 && std::find(Result.begin(), Result.end(), R) == Result.end()) Result.push_back(R);
  }
  XFree(Heads);
  return Result;
}

}  // namespace

TX11Screen::~TX11Screen() {
  if (!FDisplay) return;
  if (GOurDisplay == FDisplay) GOurDisplay = nullptr;
  XCloseDisplay(FDisplay);
}

bool TX11Screen::Connect() {
  if (FDisplay || FTried) return FDisplay != nullptr;
  FTried = true;
  FDisplay = XOpenDisplay(nullptr);
  if (!FDisplay) return false;
  // A watched window that goes away (a host's) must not end the program.
  if (!GOurDisplay) {
    GOurDisplay = FDisplay;
    XSetErrorHandler(OnXError);
  }
  int Event = 0, Error = 0;
  FHasPowerInfo = DPMSQueryExtension(FDisplay, &Event, &Error) && DPMSCapable(FDisplay);
  return true;
}

std::vector<TRect> TX11Screen::Monitors() {
  std::vector<TRect> Layout = LayoutFromEnvironment();
  if (!Layout.empty() || !Connect()) return Layout;
  Layout = RandrMonitors(FDisplay);
  std::vector<TRect> Heads = XineramaHeads(FDisplay);
  return Heads.size() > Layout.size() ? Heads : Layout;
}

void TX11Screen::Watch(unsigned long Window) {
  if (!Connect() || Window == 0) return;
  FWindow = Window;
  XSelectInput(FDisplay, static_cast<::Window>(Window), VisibilityChangeMask | StructureNotifyMask);
  XWindowAttributes Attr;
  if (XGetWindowAttributes(FDisplay, static_cast<::Window>(Window), &Attr)) FMapped = Attr.map_state != IsUnmapped;
  XFlush(FDisplay);
}

bool TX11Screen::Seen() {
  if (!FDisplay) return true;
  while (XPending(FDisplay) > 0) {
    XEvent Event;
    XNextEvent(FDisplay, &Event);
    if (Event.xany.window != static_cast<::Window>(FWindow)) continue;
    switch (Event.type) {
      case VisibilityNotify:
        FCovered = Event.xvisibility.state == VisibilityFullyObscured;
        break;
      case UnmapNotify:
        FMapped = false;
        break;
      case MapNotify:
        FMapped = true;
        break;
      default:
        break;
    }
  }
  if (FHasPowerInfo) {
    const uint32_t Now = GetTickCount();
    if (FPowerAsked == 0 || TickDiff(Now, FPowerAsked) >= 500) {
      FPowerAsked = Now == 0 ? 1 : Now;
      CARD16 Level = DPMSModeOn;
      BOOL Enabled = False;
      FPoweredDown = DPMSInfo(FDisplay, &Level, &Enabled) && Enabled && Level != DPMSModeOn;
    }
  }
  return FMapped && !FCovered && !FPoweredDown;
}

}  // namespace qm
