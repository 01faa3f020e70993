// What the saver needs to know about the X screen beyond SDL: the monitors (SDL sees only
// RandR outputs, not Xinerama heads), and whether anybody can see a window: mapped, not fully
// covered, the display not powered down. Uses a connection of its own, so that it never
// disturbs SDL's event queue.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"

typedef struct _XDisplay Display;

namespace qm {

// Makes a lost connection on D (SDL's, say) mark it dead instead of ending the process, so
// that the saver can end in order; EndReason() then says so. Needs the handlers of
// InstallXErrorHandlers, whose report of a lost connection does not end the process itself.
void KeepConnectionLossInOrder(Display* D);
// Whether a connection so kept was lost.
bool XConnectionLost();
// Puts the program's X error handlers in place. Called before SDL starts, so that SDL keeps
// them as the ones it passes errors on to and puts back when it ends: an error that comes
// late (a request about a window already destroyed) never reaches Xlib's default handler,
// which would end the program with status 1.
void InstallXErrorHandlers();
// Makes the requests Requests sends on D and waits for the server to have handled them: the
// code of the first X error they caused, 0 when none. Their errors reach no other handler.
int XErrorOfRequests(Display* D, const std::function<void()>& Requests);

class TX11Screen {
 public:
  TX11Screen() = default;
  ~TX11Screen();
  TX11Screen(const TX11Screen&) = delete;
  TX11Screen& operator=(const TX11Screen&) = delete;

  // The monitors in screen pixels, the primary first. QUILLMERE_MONITORS, when set, gives
  // the layout ("WxH+X+Y,...", or the path of a file that holds one); otherwise RandR's
  // monitors, or Xinerama's heads where they are more. Empty when nothing can be told.
  std::vector<TRect> Monitors();
  // Marks Window, not yet mapped, as a desktop window: the window manager keeps it below every
  // other window, on every workspace, out of the taskbar and the pager.
  void MakeDesktopWindow(unsigned long Window);
  // The screen's root window; 0 when there is no X display.
  unsigned long ScreenRoot();
  // Starts watching Window (an X window id, the one drawn into) for being unmapped or fully
  // covered.
  void Watch(unsigned long Window);
  // Watches another window showing the frames (one over another monitor) the same way; each
  // counts on its own. Unwatch, before the window is destroyed, stops that.
  void WatchAlso(unsigned long Window);
  void Unwatch(unsigned long Window);
  // Whether anybody can see any watched window. Reads the events that arrived since the last
  // call; the display's power state is asked at most twice a second.
  bool Seen();
  // Whether anybody could see Window, a watched one, when Seen() last looked.
  bool Seen(unsigned long Window) const;
  // Why the saver must end, as Seen() last found it: the watched window destroyed (a host
  // that went away), a connection to the X display lost (ours or SDL's), or an X error on the
  // watched window or on a drawing context, so that no frame can ever show. Empty while none.
  std::string EndReason() const;
  // Whether that reason is an X error (a failure, as against the host's going).
  bool DrawingFailed() const;

 private:
  struct TWatched {
    unsigned long Window = 0;
    bool Mapped = true;
    bool Covered = false;
  };
  bool Connect();
  TWatched* Watched(unsigned long Window);
  // The root window gets no visibility events: whether the windows stacked on it hide it is
  // asked again after they change, at most four times a second.
  void CheckRootCovered();
  void AddWatch(unsigned long Window);
  Display* FDisplay = nullptr;
  bool FTried = false;
  unsigned long FWindow = 0;
  std::vector<TWatched> FWatched;  // FWindow first
  bool FRootWatched = false;
  bool FStackChanged = false;
  uint32_t FStackAsked = 0;
  bool FGone = false;
  bool FPoweredDown = false;
  bool FHasPowerInfo = false;
  uint32_t FPowerAsked = 0;
};

}  // namespace qm
