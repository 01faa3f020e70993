// How frames reach the saver's window on SDL2: one presenter for each way of showing them
// (an image shared with the X server, SDL's framebuffer, an SDL renderer's texture), all
// behind one small interface, so that the host knows nothing of any of them. The host starts
// with the best path the window allows and moves on to the next when one turns out unusable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gfx/uBitmap32.h"

struct SDL_Window;
struct SDL_Surface;
typedef struct _XDisplay Display;

namespace qm {

// What kind of window the saver draws into.
enum class TWindowRole {
  Saver,     // its own window, topmost
  Desktop,   // its own windows as the desktop's background, below every other window
  Embedded,  // a foreign window, owned (with its input) by another program
};

// The saver's window as the presenters and the other monitors' windows see it.
struct TSaverWindow {
  SDL_Window* Window = nullptr;
  TWindowRole Role = TWindowRole::Saver;
  bool Wayland = false;  // SDL's Wayland driver: no framebuffer, no placing, no X window
  bool Failed = false;   // frames cannot be shown, and that has been said

  bool Embedded() const { return Role == TWindowRole::Embedded; }
  bool Desktop() const { return Role == TWindowRole::Desktop; }
  int32_t Width() const;
  int32_t Height() const;
  // Says once on stderr that frames cannot be shown, and why.
  void Fail(const char* What);
};

// What a presenter tells the host while it shows a frame.
class TPresentSink {
 public:
  // Sends the frame (its Parts, or all of it when null) to the other monitors' windows.
  virtual void DrawOtherMonitors(const TBitmap32& Frame, const TRect* Parts, size_t Count) = 0;
  // A frame is on the saver's own window.
  virtual void PresentedOnPrimary() = 0;

 protected:
  ~TPresentSink() = default;
};

enum class TPresented {
  Frame,    // a frame went out: windows waiting for the first may open
  Nothing,  // nothing to show it on, or only black
};

class TSdlPresenter {
 public:
  virtual ~TSdlPresenter() = default;
  // False once this path cannot show frames, for good; the host then takes the next.
  virtual bool Usable() = 0;
  // Shows Bitmap at (X, Y) in the window: only Parts where the window holds this bitmap's
  // previous draw at the same place, otherwise (and when Parts is null) all of it.
  virtual TPresented Draw(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) = 0;
  // The host has placed or shown the window.
  virtual void Placed() {}
  // The system says the window's size has changed.
  virtual void SizeChanged() {}
  // The window was exposed: what it shows is sent again.
  virtual void Repaint() = 0;
  // The next frame goes out whole (the window was covered, or the monitors changed).
  virtual void SendWholeNext() {}
};

// The four rectangles of a W x H area around Frame (some of them empty).
void RectsAround(const TRect& Frame, int32_t W, int32_t H, TRect (&Around)[4]);
// Whether a surface's pixels are laid out as the bitmap's words.
bool SameLayout(const SDL_Surface* S);
// The X window behind an SDL window, and its display; 0 and null where it has none.
unsigned long XWindowOf(SDL_Window* Window);
Display* XDisplayOf(SDL_Window* Window);

}  // namespace qm
