// The SDL host's presentation as the X server receives it: after a whole frame, a draw of
// parts sends the parts (in bands) and nothing else of the window.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <vector>

#include "base/uClock.h"
#include "platform/sdl/uSdlHost.h"
#include "render/uRectCover.h"

namespace {

using qm::TBitmap32;
using qm::TRect;

constexpr int32_t W = 200, H = 120;

TBitmap32 Fixture(uint32_t Seed) {
  TBitmap32 B(W, H);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X)
      B.SetPixel(X, Y, 0xFF000000u | ((static_cast<uint32_t>(X * 5 + Y * 3) * Seed * 2654435761u) >> 8));
  return B;
}

struct TWindowOf {
  Display* Dpy = nullptr;
  Window Id = 0;
};

TWindowOf XOf(SDL_Window* Window) {
  SDL_SysWMinfo Info;
  SDL_VERSION(&Info.version);
  if (!SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11) return {};
  return {Info.info.x11.display, Info.info.x11.window};
}

int GLastXError = 0;
int NoteXError(Display*, XErrorEvent* E) {
  GLastXError = E->error_code;
  return 0;
}

// What the X server shows in the window, as 0xRRGGBB words.
std::vector<uint32_t> Shown(const TWindowOf& X) {
  XSync(X.Dpy, False);
  auto* Old = XSetErrorHandler(NoteXError);
  // Read from the screen where the window lies (nothing covers it under a bare X server).
  int RX = 0, RY = 0;
  Window Child = 0;
  XTranslateCoordinates(X.Dpy, X.Id, DefaultRootWindow(X.Dpy), 0, 0, &RX, &RY, &Child);
  XImage* Image = XGetImage(X.Dpy, DefaultRootWindow(X.Dpy), RX, RY, W, H, AllPlanes, ZPixmap);
  XSync(X.Dpy, False);
  XSetErrorHandler(Old);
  std::vector<uint32_t> Pixels;
  if (!Image) ADD_FAILURE() << "XGetImage: X error " << GLastXError << " window " << X.Id;
  if (!Image) return Pixels;
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t Col = 0; Col < W; ++Col) Pixels.push_back(static_cast<uint32_t>(XGetPixel(Image, Col, Y)) & 0xFFFFFFu);
  XDestroyImage(Image);
  return Pixels;
}

class SdlHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // As the program starts SDL: frames go to the window's own framebuffer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
};

// Whole frame A, then the framebuffer is spoilt everywhere (standing for pixels the X server
// must not be sent) and frame B's parts drawn: the window shows B in the parts, A wherever
// nothing was to be sent, and the spoilt pixels at most inside the bands of the parts.
TEST_F(SdlHost, ADrawOfPartsSendsOnlyTheirBands) {
  std::vector<TRect> Parts = {TRect{5, 3, 60, 4}, TRect{5, 4, 61, 5}, TRect{150, 40, 153, 43}, TRect{20, 90, 180, 118}};
  struct TPlace {
    const char* Name;
    int32_t X, Y;
  } Places[] = {{"at the corner", 0, 0}, {"cut by the window", -30, 10}};
  for (const TPlace& P : Places) {
    SCOPED_TRACE(P.Name);
    qm::TSdlHost Host(std::nullopt);
    ASSERT_TRUE(Host.Valid());
    Host.SetBounds(0, 0, W, H);
    Host.Show();
    const TWindowOf X = XOf(Host.Window());
    ASSERT_NE(X.Dpy, nullptr);
    // Drawn only once the server has mapped the window.
    const uint32_t Start = qm::GetTickCount();
    XWindowAttributes A{};
    while ((!XGetWindowAttributes(X.Dpy, X.Id, &A) || A.map_state != IsViewable) && qm::GetTickCount() - Start < 10000) {
      Host.ProcessMessages();
      SDL_Delay(5);
    }
    ASSERT_EQ(A.map_state, IsViewable);
    ASSERT_EQ(A.width, W);
    ASSERT_EQ(A.height, H);

    TBitmap32 Frame = Fixture(1);
    Host.DrawBitmap(Frame, P.X, P.Y);
    const std::vector<uint32_t> First = Shown(X);
    ASSERT_EQ(First.size(), static_cast<size_t>(W * H));

    SDL_Surface* S = SDL_GetWindowSurface(Host.Window());
    ASSERT_NE(S, nullptr);
    SDL_FillRect(S, nullptr, SDL_MapRGB(S->format, 0xFF, 0x00, 0xFF));
    const TBitmap32 Next = Fixture(2);
    std::copy(Next.Bits(), Next.Bits() + W * H, Frame.Bits());
    Host.DrawBitmapParts(Frame, P.X, P.Y, Parts.data(), Parts.size());
    const std::vector<uint32_t> Second = Shown(X);
    ASSERT_EQ(Second.size(), static_cast<size_t>(W * H));

    std::vector<TRect> Bands;
    qm::PresentedCover(Parts.data(), Parts.size(), TRect{std::max(0, -P.X), std::max(0, -P.Y), std::min(W, W - P.X), std::min(H, H - P.Y)}, Bands);
    int Wrong = 0;
    for (int32_t WY = 0; WY < H; ++WY)
      for (int32_t WX = 0; WX < W; ++WX) {
        const int32_t BX = WX - P.X, BY = WY - P.Y;  // in the bitmap
        auto In = [&](const std::vector<TRect>& Rects) {
          for (const TRect& R : Rects)
            if (BX >= R.Left && BX < R.Right && BY >= R.Top && BY < R.Bottom) return true;
          return false;
        };
        const uint32_t Got = Second[static_cast<size_t>(WY * W + WX)];
        const uint32_t Was = First[static_cast<size_t>(WY * W + WX)];
        bool Ok;
        if (In(Parts))
          Ok = Got == (Next.Pixel(BX, BY) & 0xFFFFFFu);
        else if (In(Bands))
          Ok = Got == Was || Got == 0xFF00FFu;
        else
          Ok = Got == Was;
        if (!Ok && Wrong++ < 5)
          ADD_FAILURE() << "pixel " << WX << "," << WY << ": " << std::hex << Got << " (was " << Was << ")";
      }
    EXPECT_EQ(Wrong, 0);
    EXPECT_EQ(Host.FramesPresented(), 2);
  }
}

}  // namespace
