/*
 * Answers questions about an SDL window: its client size, a one-time failure report, the four
 * strips a centred frame leaves uncovered, whether a surface's pixels are laid out as 32-bit RGB,
 * and the X window and display behind it, which exist only under SDL's X11 driver.
 */
#include "platform/sdl/uSdlPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

namespace qm {

// Both sizes are 0 while there is no window.
int32_t TSaverWindow::Width() const {
  int W = 0, H = 0;
  if (Window) SDL_GetWindowSize(Window, &W, &H);
  return W;
}

int32_t TSaverWindow::Height() const {
  int W = 0, H = 0;
  if (Window) SDL_GetWindowSize(Window, &W, &H);
  return H;
}

// Only the first failure is printed; later calls change nothing.
void TSaverWindow::Fail(const char* What) {
  if (Failed) return;
  Failed = true;
  std::fprintf(stderr, "quillmere: cannot show the scene in the window: %s\n", What && *What ? What : "unknown reason");
}

// Frame {100,50,300,250} in 400x300 gives top 0,0,400,50, bottom 0,250,400,300, left 0,50,100,250
// and right 300,50,400,250.
void RectsAround(const TRect& Frame, int32_t W, int32_t H, TRect (&Around)[4]) {
  Around[0] = TRect{0, 0, W, Frame.Top};
  Around[1] = TRect{0, Frame.Bottom, W, H};
  Around[2] = TRect{0, Frame.Top, Frame.Left, Frame.Bottom};
  Around[3] = TRect{Frame.Right, Frame.Top, W, Frame.Bottom};
}

bool SameLayout(const SDL_Surface* S) {
  return S->format->BytesPerPixel == 4 && S->format->Rmask == 0xFF0000 && S->format->Gmask == 0x00FF00 &&
         S->format->Bmask == 0x0000FF;
}

namespace {

// Under any other driver, Wayland among them, this is false.
bool X11Info(SDL_Window* Window, SDL_SysWMinfo& Info) {
  SDL_VERSION(&Info.version);
  return Window && SDL_GetWindowWMInfo(Window, &Info) && Info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

unsigned long XWindowOf(SDL_Window* Window) {
  SDL_SysWMinfo Info;
  return X11Info(Window, Info) ? static_cast<unsigned long>(Info.info.x11.window) : 0;
}

Display* XDisplayOf(SDL_Window* Window) {
  SDL_SysWMinfo Info;
  return X11Info(Window, Info) ? Info.info.x11.display : nullptr;
}

}  // namespace qm
