// A small X11 helper for the end-to-end tests: makes a plain window for the preview and
// embedding tests, and sends the window manager's close request to a window (there is no
// window manager under a bare Xvfb to do it).
//   xhelper window W H DELAY_MS [X Y]   prints the new window's id, maps it after DELAY_MS
//                                       (at X, Y; default 10, 10), stays
//   xhelper close ID              sends WM_DELETE_WINDOW to ID
//   xhelper inputonly W H         prints the id of a new mapped InputOnly window (nothing can
//                                 be drawn into it), stays
//   xhelper maximize ID           asks the window manager to maximise ID, as its title bar's
//                                 button does
//   xhelper above ID              asks the window manager to keep ID above ordinary windows
//   xhelper shaped W H            prints the id of a new mapped W x H window at 0, 0, left to
//                                 no window manager, shaped to its 16 x 16 corner alone, stays
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  Display* D = XOpenDisplay(nullptr);
  if (!D) {
    std::fprintf(stderr, "xhelper: no display\n");
    return 2;
  }
  if ((argc == 5 || argc == 7) && std::strcmp(argv[1], "window") == 0) {
    const int X = argc == 7 ? std::atoi(argv[5]) : 10, Y = argc == 7 ? std::atoi(argv[6]) : 10;
    const unsigned W = static_cast<unsigned>(std::atoi(argv[2])), H = static_cast<unsigned>(std::atoi(argv[3]));
    const int Delay = std::atoi(argv[4]);
    XSetWindowAttributes Attr{};
    Attr.background_pixel = BlackPixel(D, DefaultScreen(D));
    Window Win = XCreateWindow(D, DefaultRootWindow(D), X, Y, W, H, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel, &Attr);
    XStoreName(D, Win, "xhelper");
    XFlush(D);
    std::printf("%lu\n", static_cast<unsigned long>(Win));
    std::fflush(stdout);
    usleep(static_cast<useconds_t>(Delay) * 1000);
    XMapWindow(D, Win);
    XFlush(D);
    for (;;) pause();  // ended by a signal
  }
  if (argc == 4 && std::strcmp(argv[1], "inputonly") == 0) {
    const unsigned W = static_cast<unsigned>(std::atoi(argv[2])), H = static_cast<unsigned>(std::atoi(argv[3]));
    XSetWindowAttributes Attr{};
    Window Win = XCreateWindow(D, DefaultRootWindow(D), 10, 10, W, H, 0, 0, InputOnly, CopyFromParent, 0, &Attr);
    XMapWindow(D, Win);
    XSync(D, False);
    std::printf("%lu\n", static_cast<unsigned long>(Win));
    std::fflush(stdout);
    for (;;) pause();
  }
  if (argc == 4 && std::strcmp(argv[1], "shaped") == 0) {
    const unsigned W = static_cast<unsigned>(std::atoi(argv[2])), H = static_cast<unsigned>(std::atoi(argv[3]));
    XSetWindowAttributes Attr{};
    Attr.background_pixel = BlackPixel(D, DefaultScreen(D));
    Attr.override_redirect = True;
    Window Win = XCreateWindow(D, DefaultRootWindow(D), 0, 0, W, H, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWOverrideRedirect, &Attr);
    // The helper links Xlib alone; the shape extension's library is opened for this one use.
    void* Xext = dlopen("libXext.so.6", RTLD_NOW);
    auto Combine = Xext ? reinterpret_cast<decltype(&XShapeCombineRectangles)>(dlsym(Xext, "XShapeCombineRectangles"))
                        : nullptr;
    if (!Combine) {
      std::fprintf(stderr, "xhelper: no shape extension library\n");
      return 2;
    }
    XRectangle Corner{0, 0, 16, 16};
    Combine(D, Win, ShapeBounding, 0, 0, &Corner, 1, ShapeSet, Unsorted);
    XMapWindow(D, Win);
    XSync(D, False);
    std::printf("%lu\n", static_cast<unsigned long>(Win));
    std::fflush(stdout);
    for (;;) pause();
  }
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
    const Window Win = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    XEvent E{};
    E.xclient.type = ClientMessage;
    E.xclient.window = Win;
    E.xclient.message_type = XInternAtom(D, "WM_PROTOCOLS", False);
    E.xclient.format = 32;
    E.xclient.data.l[0] = static_cast<long>(XInternAtom(D, "WM_DELETE_WINDOW", False));
    E.xclient.data.l[1] = CurrentTime;
    XSendEvent(D, Win, False, NoEventMask, &E);
    XSync(D, False);
    XCloseDisplay(D);
    return 0;
  }
  const bool Maximize = argc == 3 && std::strcmp(argv[1], "maximize") == 0;
  if (Maximize || (argc == 3 && std::strcmp(argv[1], "above") == 0)) {
    const Window Win = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    XEvent E{};
    E.xclient.type = ClientMessage;
    E.xclient.window = Win;
    E.xclient.message_type = XInternAtom(D, "_NET_WM_STATE", False);
    E.xclient.format = 32;
    E.xclient.data.l[0] = 1;  // add
    E.xclient.data.l[1] =
        static_cast<long>(XInternAtom(D, Maximize ? "_NET_WM_STATE_MAXIMIZED_VERT" : "_NET_WM_STATE_ABOVE", False));
    E.xclient.data.l[2] = Maximize ? static_cast<long>(XInternAtom(D, "_NET_WM_STATE_MAXIMIZED_HORZ", False)) : 0;
    E.xclient.data.l[3] = 1;  // from an application
    XSendEvent(D, DefaultRootWindow(D), False, SubstructureRedirectMask | SubstructureNotifyMask, &E);
    XSync(D, False);
    XCloseDisplay(D);
    return 0;
  }
  std::fprintf(stderr,
               "usage: xhelper window W H DELAY_MS [X Y] | xhelper close ID | xhelper inputonly W H | "
               "xhelper maximize ID | xhelper above ID | xhelper shaped W H\n");
  return 2;
}
