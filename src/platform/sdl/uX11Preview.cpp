/*
 * Draws a still picture into, and measures, a window owned by another process, over an Xlib
 * connection of its own that is opened on first use and closed by the destructor. Connect installs
 * a process-wide error handler that only sets a flag, so GetAttributes can tell a window id that
 * names no window from a good one. WaitUntilVisible polls the host's window until it is mapped.
 * DrawPicture converts the bitmap to the window's visual and puts it in one XPutImage.
 */
#include "platform/sdl/uX11Preview.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/sdl/uSignals.h"

namespace qm {

namespace {

// A window id that names no window must not end the program through Xlib's default handler.
bool GXError = false;
// Returning 0 lets Xlib carry on; the flag is read by GetAttributes right after its own request.
int RecordXError(Display*, XErrorEvent*) {
  GXError = true;
  return 0;
}

bool GetAttributes(Display* D, int64_t Window, XWindowAttributes& Attr) {
  // Cleared before each query, so an error left from an earlier request does not fail this one.
  GXError = false;
  const Status Ok = XGetWindowAttributes(D, static_cast<::Window>(Window), &Attr);
  return Ok != 0 && !GXError;
}

}  // namespace

TX11Preview::~TX11Preview() {
  if (FDisplay) XCloseDisplay(FDisplay);
}

bool TX11Preview::Connect() {
  if (FDisplay) return true;
  FDisplay = XOpenDisplay(nullptr);
  if (!FDisplay) {
    std::fprintf(stderr, "quillmere: cannot open the display for the preview\n");
    return false;
  }
  XSetErrorHandler(RecordXError);
  return true;
}

bool TX11Preview::WaitUntilVisible(int64_t Window) {
  if (Window <= 0 || !Connect()) return false;
  // Polled with a short pause: the host maps its window in its own time, and a window
  // that never appears must not keep us forever.
  for (int Waited = 0; Waited <= VisibleTimeoutMs && !TerminationRequested(); Waited += 20) {
    XWindowAttributes Attr;
    // A window that goes away while we wait ends the wait at once with false.
    if (!GetAttributes(FDisplay, Window, Attr)) return false;
    if (Attr.map_state == IsViewable) return true;
    // Waited counts only these pauses, not each round trip, so the real wait runs somewhat past
    // VisibleTimeoutMs.
    usleep(20 * 1000);
  }
  return false;
}

bool TX11Preview::GetWindowSize(int64_t Window, int32_t& Width, int32_t& Height) {
  XWindowAttributes Attr;
  if (!Connect() || !GetAttributes(FDisplay, Window, Attr)) return false;
  Width = Attr.width;
  Height = Attr.height;
  return true;
}

void TX11Preview::DrawPicture(int64_t Window, const TBitmap32& Picture) {
  XWindowAttributes Attr;
  if (Picture.Empty() || !Connect() || !GetAttributes(FDisplay, Window, Attr)) return;
  const ::Window W = static_cast<::Window>(Window);
  XImage* Image = XCreateImage(FDisplay, Attr.visual, static_cast<unsigned>(Attr.depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(Picture.Width()), static_cast<unsigned>(Picture.Height()), 32, 0);
  if (!Image) return;
  // Sized by bytes_per_line, which may pad each row beyond the picture's width.
  std::vector<char> Data(static_cast<size_t>(Image->bytes_per_line) * static_cast<size_t>(Picture.Height()));
  Image->data = Data.data();
  // Rows are copied word for word only when X's layout matches the bitmap's red, green and blue
  // bytes.
  const bool Direct = Image->bits_per_pixel == 32 && Image->byte_order == LSBFirst && Image->red_mask == 0xFF0000 &&
                      Image->green_mask == 0x00FF00 && Image->blue_mask == 0x0000FF;
  for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
    const uint32_t* Row = Picture.ScanLine(Y);
    if (Direct) {
      std::copy(Row, Row + Picture.Width(), reinterpret_cast<uint32_t*>(Data.data() + static_cast<size_t>(Y) * Image->bytes_per_line));
    } else {
      // Other visuals: let Xlib place each pixel (a preview is small and drawn once).
      for (int32_t X = 0; X < Picture.Width(); ++X) {
        const uint32_t C = Row[X];
        unsigned long Pixel = 0;
        for (auto [Mask, Value] : {std::pair{Image->red_mask, (C >> 16) & 0xFF}, std::pair{Image->green_mask, (C >> 8) & 0xFF},
                                   std::pair{Image->blue_mask, C & 0xFF}}) {
          if (!Mask) continue;
          // Each colour's top bits go into its mask's field; for a red mask of 0xF800 Shift is 11
          // and Bits 5, so 0xC8 becomes 0x19 and then 0xC800.
          int Shift = 0;
          while (!((Mask >> Shift) & 1ul)) ++Shift;
          int Bits = 0;
          while ((Mask >> (Shift + Bits)) & 1ul) ++Bits;
          Pixel |= ((static_cast<unsigned long>(Value) >> (8 - std::min(Bits, 8))) << Shift) & Mask;
        }
        XPutPixel(Image, X, Y, Pixel);
      }
    }
  }
  GC Gc = XCreateGC(FDisplay, W, 0, nullptr);
  XPutImage(FDisplay, W, Gc, Image, 0, 0, 0, 0, static_cast<unsigned>(Picture.Width()), static_cast<unsigned>(Picture.Height()));
  XFreeGC(FDisplay, Gc);
  // Waits for the server, so the picture shows now and any error for the window reaches
  // RecordXError here.
  XSync(FDisplay, False);
  // XDestroyImage frees a non-null data pointer itself.
  Image->data = nullptr;  // the vector owns the pixels
  XDestroyImage(Image);
}

}  // namespace qm
