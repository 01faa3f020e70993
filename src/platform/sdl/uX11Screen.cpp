#include "platform/sdl/uX11Screen.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/extensions/dpms.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/uMonitors.h"
#include "base/uClock.h"
#include "base/uMath.h"

namespace qm {

namespace {

// X errors go to one handler for the whole process. Most protocol errors are the late report
// of a request naming a window of ours that is already gone (a mirror on a monitor just
// unplugged): those are passed over rather than let Xlib's default handler end the program.
// An error on the window the saver draws into, or on the context it draws with, means no
// frame can ever show: that one is kept, and the saver ends.
Display* GOurDisplay = nullptr;
std::atomic<unsigned long> GDrawnWindow{0};
std::atomic<int> GDrawingError{0};      // the first such error's code, 0 while none
std::atomic<bool> GConnectionLost{false};

int OnXError(Display*, XErrorEvent* E) {
  const bool OnDrawnWindow = E->resourceid != 0 && E->resourceid == GDrawnWindow.load() &&
                             E->error_code != BadWindow && E->error_code != BadDrawable;
  if (OnDrawnWindow || E->error_code == BadGC) {
    int First = 0;
    GDrawingError.compare_exchange_strong(First, E->error_code);
  }
  return 0;
}

// XErrorOfRequests: the display and the first request whose errors it takes, and the first
// error's code. One at a time, on the thread that runs the display.
Display* GTrapDisplay = nullptr;
unsigned long GTrapFrom = 0;
int GTrapError = 0;
XErrorHandler GTrapOuter = nullptr;

int OnTrappedXError(Display* D, XErrorEvent* E) {
  if (D == GTrapDisplay && E->serial >= GTrapFrom) {
    if (GTrapError == 0) GTrapError = E->error_code;
    return 0;
  }
  return GTrapOuter ? GTrapOuter(D, E) : 0;
}

// Xlib's own reaction to a lost connection is to end the process on the spot, leaving the
// scene folder and the sound behind. Returning instead marks the connection dead; the saver
// then ends in order.
void OnConnectionLost(Display*, void*) { GConnectionLost = true; }
// Xlib's default report of a lost connection ends the process itself; this one leaves that to
// the display's exit handler (ours where set, else Xlib's, which still ends the process).
int OnIOError(Display*) { return 0; }

std::string ErrorName(Display* D, int Code) {
  char Text[128] = "";
  if (D) XGetErrorText(D, Code, Text, sizeof Text);
  return *Text ? std::string(Text) : "error " + std::to_string(Code);
}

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

// Whether the mapped windows stacked on Root hide every pixel of it. A window that shows
// nothing (input only) or may let it show through (one with an alpha channel) hides none; a
// shaped one (a desktop's icons, say) hides only its shape.
bool ScreenCovered(Display* D, ::Window Root) {
  int ShapeEvent = 0, ShapeError = 0;
  const bool Shapes = XShapeQueryExtension(D, &ShapeEvent, &ShapeError);
  XWindowAttributes RootAttr;
  if (!XGetWindowAttributes(D, Root, &RootAttr) || RootAttr.width <= 0 || RootAttr.height <= 0) return false;
  ::Window RootOut = 0, Parent = 0;
  ::Window* Children = nullptr;
  unsigned Count = 0;
  if (!XQueryTree(D, Root, &RootOut, &Parent, &Children, &Count)) return false;
  Region Left = XCreateRegion();
  XRectangle Whole{0, 0, static_cast<unsigned short>(std::min(RootAttr.width, 32767)),
                   static_cast<unsigned short>(std::min(RootAttr.height, 32767))};
  XUnionRectWithRegion(&Whole, Left, Left);
  for (unsigned I = 0; I < Count && !XEmptyRegion(Left); ++I) {
    XWindowAttributes A;
    // A window destroyed since the tree was read fails here, and hides nothing.
    if (!XGetWindowAttributes(D, Children[I], &A)) continue;
    if (A.map_state != IsViewable || A.c_class != InputOutput || A.depth == 32) continue;
    // The shape's rectangles are relative to the inside of the border; without a shape, the
    // window and its border.
    int ShapeCount = 0, Ordering = 0;
    XRectangle* Shape = Shapes ? XShapeGetRectangles(D, Children[I], ShapeBounding, &ShapeCount, &Ordering) : nullptr;
    XRectangle Plain{static_cast<short>(-A.border_width), static_cast<short>(-A.border_width),
                     static_cast<unsigned short>(A.width + 2 * A.border_width),
                     static_cast<unsigned short>(A.height + 2 * A.border_width)};
    const XRectangle* Parts = Shape ? Shape : &Plain;
    const int PartCount = Shape ? ShapeCount : 1;
    Region Over = XCreateRegion();
    for (int P = 0; P < PartCount; ++P) {
      const int OX = A.x + A.border_width + Parts[P].x, OY = A.y + A.border_width + Parts[P].y;
      const int X0 = std::max(OX, 0), Y0 = std::max(OY, 0);
      const int X1 = std::min(OX + static_cast<int>(Parts[P].width), static_cast<int>(Whole.width));
      const int Y1 = std::min(OY + static_cast<int>(Parts[P].height), static_cast<int>(Whole.height));
      if (X1 <= X0 || Y1 <= Y0) continue;
      XRectangle R{static_cast<short>(X0), static_cast<short>(Y0), static_cast<unsigned short>(X1 - X0),
                   static_cast<unsigned short>(Y1 - Y0)};
      XUnionRectWithRegion(&R, Over, Over);
    }
    if (Shape) XFree(Shape);
    XSubtractRegion(Left, Over, Left);
    XDestroyRegion(Over);
  }
  const bool Covered = XEmptyRegion(Left);
  XDestroyRegion(Left);
  if (Children) XFree(Children);
  return Covered;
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
  KeepConnectionLossInOrder(FDisplay);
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

void KeepConnectionLossInOrder(Display* D) {
  if (D) XSetIOErrorExitHandler(D, OnConnectionLost, nullptr);
}

bool XConnectionLost() { return GConnectionLost.load(); }

void InstallXErrorHandlers() {
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnIOError);
}

int XErrorOfRequests(Display* D, const std::function<void()>& Requests) {
  GTrapDisplay = D;
  GTrapFrom = NextRequest(D);
  GTrapError = 0;
  GTrapOuter = XSetErrorHandler(OnTrappedXError);
  Requests();
  XSync(D, False);
  XSetErrorHandler(GTrapOuter);
  GTrapOuter = nullptr;
  GTrapDisplay = nullptr;
  return GTrapError;
}

void TX11Screen::MakeDesktopWindow(unsigned long Window) {
  if (!Connect() || Window == 0) return;
  const ::Window W = static_cast<::Window>(Window);
  Atom Type = XInternAtom(FDisplay, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  XChangeProperty(FDisplay, W, XInternAtom(FDisplay, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&Type), 1);
  Atom States[] = {XInternAtom(FDisplay, "_NET_WM_STATE_BELOW", False), XInternAtom(FDisplay, "_NET_WM_STATE_STICKY", False),
                   XInternAtom(FDisplay, "_NET_WM_STATE_SKIP_TASKBAR", False),
                   XInternAtom(FDisplay, "_NET_WM_STATE_SKIP_PAGER", False)};
  XChangeProperty(FDisplay, W, XInternAtom(FDisplay, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(States), 4);
  // Every workspace.
  long All = 0xFFFFFFFF;
  XChangeProperty(FDisplay, W, XInternAtom(FDisplay, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&All), 1);
  XFlush(FDisplay);
}

unsigned long TX11Screen::ScreenRoot() {
  if (!Connect()) return 0;
  return static_cast<unsigned long>(DefaultRootWindow(FDisplay));
}

TX11Screen::TWatched* TX11Screen::Watched(unsigned long Window) {
  for (TWatched& W : FWatched)
    if (W.Window == Window) return &W;
  return nullptr;
}

void TX11Screen::AddWatch(unsigned long Window) {
  if (Watched(Window)) return;
  TWatched W;
  W.Window = Window;
  const bool Root = Window == static_cast<unsigned long>(DefaultRootWindow(FDisplay));
  // On the root, its children's coming, going and moving tell when to look at them again.
  XSelectInput(FDisplay, static_cast<::Window>(Window),
               VisibilityChangeMask | StructureNotifyMask | (Root ? SubstructureNotifyMask : 0));
  if (Root) {
    FRootWatched = true;
    FStackChanged = true;
  }
  XWindowAttributes Attr;
  if (XGetWindowAttributes(FDisplay, static_cast<::Window>(Window), &Attr)) W.Mapped = Attr.map_state != IsUnmapped;
  FWatched.push_back(W);
  XFlush(FDisplay);
}

void TX11Screen::Watch(unsigned long Window) {
  if (!Connect() || Window == 0) return;
  FWindow = Window;
  GDrawnWindow = Window;
  AddWatch(Window);
  // The window drawn into leads the list; its end is the saver's.
  std::stable_partition(FWatched.begin(), FWatched.end(), [&](const TWatched& W) { return W.Window == Window; });
}

void TX11Screen::WatchAlso(unsigned long Window) {
  if (!Connect() || Window == 0) return;
  AddWatch(Window);
}

void TX11Screen::Unwatch(unsigned long Window) {
  if (!FDisplay || Window == 0 || Window == FWindow) return;
  FWatched.erase(std::remove_if(FWatched.begin(), FWatched.end(), [&](const TWatched& W) { return W.Window == Window; }),
                 FWatched.end());
  // Its window may be gone already; the error that would bring is passed over.
  XSelectInput(FDisplay, static_cast<::Window>(Window), NoEventMask);
  XFlush(FDisplay);
}

bool TX11Screen::Seen() {
  if (!FDisplay) return true;
  while (XPending(FDisplay) > 0) {
    XEvent Event;
    XNextEvent(FDisplay, &Event);
    // A window on the root mapped, unmapped, moved, restacked or gone.
    if (FRootWatched && Event.xany.window == DefaultRootWindow(FDisplay) && Event.type != VisibilityNotify)
      FStackChanged = true;
    switch (Event.type) {
      case VisibilityNotify:
        if (TWatched* W = Watched(Event.xvisibility.window)) W->Covered = Event.xvisibility.state == VisibilityFullyObscured;
        break;
      case UnmapNotify:
        if (TWatched* W = Watched(Event.xunmap.window)) W->Mapped = false;
        break;
      case MapNotify:
        if (TWatched* W = Watched(Event.xmap.window)) W->Mapped = true;
        break;
      case DestroyNotify:
        if (FWindow != 0 && Event.xdestroywindow.window == static_cast<::Window>(FWindow)) FGone = true;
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
  if (FRootWatched) CheckRootCovered();
  if (FWatched.empty()) return !FPoweredDown;
  for (const TWatched& W : FWatched)
    if (Seen(W.Window)) return true;
  return false;
}

void TX11Screen::CheckRootCovered() {
  const uint32_t Now = GetTickCount();
  if (!FStackChanged || (FStackAsked != 0 && TickDiff(Now, FStackAsked) < 250)) return;
  FStackChanged = false;
  FStackAsked = Now == 0 ? 1 : Now;
  const ::Window Root = DefaultRootWindow(FDisplay);
  if (TWatched* W = Watched(static_cast<unsigned long>(Root))) W->Covered = ScreenCovered(FDisplay, Root);
}

bool TX11Screen::Seen(unsigned long Window) const {
  if (!FDisplay) return true;
  for (const TWatched& W : FWatched)
    if (W.Window == Window) return W.Mapped && !W.Covered && !FPoweredDown;
  return !FPoweredDown;
}

std::string TX11Screen::EndReason() const {
  if (GConnectionLost) return "the connection to the X display was lost";
  if (FGone) return "the window it draws into was destroyed";
  if (const int Code = GDrawingError.load())
    return "cannot draw into the window: X error " + ErrorName(FDisplay, Code);
  return std::string();
}

bool TX11Screen::DrawingFailed() const { return GDrawingError.load() != 0; }

}  // namespace qm
