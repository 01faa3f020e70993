// The SDL host's presentation as the X server receives it: after a whole frame, a draw of
// parts sends the parts (in bands) and nothing else of the window; frames composed in the
// host's shared image, or copied into it, show exactly, black around them.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <memory>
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

// Whether the server attaches memory of this process: it offers MIT-SHM and is not reached
// over the network (which it refuses).
bool ServerSharesMemory(Display* D) {
  if (!XShmQueryExtension(D)) return false;
  XShmSegmentInfo Info{};
  Info.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  if (Info.shmid < 0) return false;
  Info.shmaddr = static_cast<char*>(shmat(Info.shmid, nullptr, 0));
  shmctl(Info.shmid, IPC_RMID, nullptr);
  if (Info.shmaddr == reinterpret_cast<char*>(-1)) return false;
  XSync(D, False);
  GLastXError = 0;
  auto* Old = XSetErrorHandler(NoteXError);
  XShmAttach(D, &Info);
  XSync(D, False);
  const bool Attached = GLastXError == 0;
  if (Attached) XShmDetach(D, &Info);
  XSync(D, False);
  XSetErrorHandler(Old);
  shmdt(Info.shmaddr);
  return Attached;
}

// A form that takes the window's events and does nothing with them.
class TQuietForm : public qm::TFormEvents {
 public:
  void FormResize() override {}
  void FormMouseMove(int32_t, int32_t) override {}
  void FormMouseDown() override {}
  void FormKeyDown() override {}
  bool FormCloseQuery() override { return false; }
  void FormClose() override {}
};

// A host whose window is W x H and mapped; null X display when SDL is not on X11.
struct TShownHost {
  std::unique_ptr<TQuietForm> Form = std::make_unique<TQuietForm>();
  std::unique_ptr<qm::TSdlHost> Host;
  TWindowOf X;
};

TShownHost ShowHost() {
  TShownHost Result;
  Result.Host = std::make_unique<qm::TSdlHost>(std::nullopt);
  if (!Result.Host->Valid()) return Result;
  Result.Host->Attach(Result.Form.get());
  Result.Host->SetBounds(0, 0, W, H);
  Result.Host->Show();
  Result.X = XOf(Result.Host->Window());
  if (!Result.X.Dpy) return Result;
  const uint32_t Start = qm::GetTickCount();
  XWindowAttributes A{};
  while ((!XGetWindowAttributes(Result.X.Dpy, Result.X.Id, &A) || A.map_state != IsViewable) &&
         qm::GetTickCount() - Start < 10000) {
    Result.Host->ProcessMessages();
    SDL_Delay(5);
  }
  if (A.map_state != IsViewable || A.width != W || A.height != H) Result.X = {};
  return Result;
}

// A picture of its own size, every pixel telling where it is.
void Paint(TBitmap32& B, uint32_t Seed) {
  for (int32_t Y = 0; Y < B.Height(); ++Y)
    for (int32_t X = 0; X < B.Width(); ++X)
      B.SetPixel(X, Y, 0xFF000000u | ((static_cast<uint32_t>(X * 7 + Y * 11 + 1) * Seed * 2654435761u) >> 8));
}

// How many window pixels differ from Want(X, Y) (reporting the first few).
template <class F>
int Mismatches(const std::vector<uint32_t>& Got, F Want) {
  int Wrong = 0;
  if (Got.size() != static_cast<size_t>(W * H)) return W * H;
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const uint32_t G = Got[static_cast<size_t>(Y * W + X)];
      if (!Want(X, Y, G) && Wrong++ < 5) ADD_FAILURE() << "pixel " << X << "," << Y << ": " << std::hex << G;
    }
  return Wrong;
}

// A frame smaller than the window, or cut by it, composed in the memory the host lends or
// drawn from a bitmap of its own: the window shows it exactly, black around it. Then the
// image is spoilt everywhere and the next frame's parts written: the window shows them, the
// previous frame wherever nothing was to be sent, and the spoilt pixels at most inside the
// parts' bands. Without MIT-SHM the host lends nothing and the frames still show exactly.
TEST_F(SdlHost, FramesFromTheSharedImageShowExactly) {
  constexpr int32_t FW = 150, FH = 90;
  const std::vector<TRect> Parts = {TRect{0, 0, 40, 2}, TRect{100, 30, 104, 33}, TRect{10, 60, 150, 90}};
  struct TCase {
    const char* Name;
    bool Lent;
    int32_t X, Y;
  } Cases[] = {{"lent, inside the window", true, 20, 15},
               {"lent, cut by the window", true, -30, 50},
               {"copied, inside the window", false, 30, 10},
               {"copied, cut by the window", false, 80, -20}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TShownHost S = ShowHost();
    ASSERT_NE(S.X.Dpy, nullptr);
    const bool Shared = ServerSharesMemory(S.X.Dpy);
    std::shared_ptr<qm::TPixelStore> Memory = S.Host->FrameMemory(FW, FH);
    ASSERT_EQ(Memory != nullptr, Shared);
    TBitmap32 Frame;
    if (C.Lent) Frame.UseStore(Memory);
    Frame.SetSizeForOverwrite(FW, FH);
    EXPECT_EQ(Frame.InStore(), C.Lent && Shared);
    Paint(Frame, 3);
    S.Host->DrawBitmap(Frame, C.X, C.Y);
    EXPECT_EQ(S.Host->SharedImageInUse(), Shared);
    const TBitmap32 First = Frame;
    auto InFrame = [&](int32_t X, int32_t Y) { return X >= C.X && X < C.X + FW && Y >= C.Y && Y < C.Y + FH; };
    EXPECT_EQ(Mismatches(Shown(S.X),
                         [&](int32_t X, int32_t Y, uint32_t G) {
                           return G == (InFrame(X, Y) ? First.Pixel(X - C.X, Y - C.Y) & 0xFFFFFFu : 0u);
                         }),
              0);

    // Spoilt: the lent image through the bitmap, the host's own image through the memory it
    // lends (unused by this bitmap).
    if (Memory) std::fill(Memory->Pixels(), Memory->Pixels() + FW * FH, 0xFFFF00FFu);
    TBitmap32 Next(FW, FH);
    Paint(Next, 5);
    for (const TRect& R : Parts)
      for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
        for (int32_t X = R.Left; X < R.Right; ++X) Frame.SetPixel(X, Y, Next.Pixel(X, Y));
    S.Host->DrawBitmapParts(Frame, C.X, C.Y, Parts.data(), Parts.size());
    std::vector<TRect> Bands;
    qm::PresentedCover(Parts.data(), Parts.size(),
                       TRect{std::max(0, -C.X), std::max(0, -C.Y), std::min(FW, W - C.X), std::min(FH, H - C.Y)}, Bands);
    auto In = [](const std::vector<TRect>& Rects, int32_t X, int32_t Y) {
      for (const TRect& R : Rects)
        if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return true;
      return false;
    };
    EXPECT_EQ(Mismatches(Shown(S.X),
                         [&](int32_t X, int32_t Y, uint32_t G) {
                           if (!InFrame(X, Y)) return G == 0u;
                           const int32_t BX = X - C.X, BY = Y - C.Y;
                           const uint32_t Was = First.Pixel(BX, BY) & 0xFFFFFFu;
                           if (In(Parts, BX, BY)) return G == (Next.Pixel(BX, BY) & 0xFFFFFFu);
                           if (In(Bands, BX, BY)) return G == Was || G == 0xFF00FFu;
                           return G == Was;
                         }),
              0);

    // A bitmap of another size goes whole into an image of its size; the shared image's path
    // blacks out what the frame before left around it (SDL's framebuffer only around the first).
    TBitmap32 Other(W - 20, H - 40);
    Paint(Other, 7);
    S.Host->DrawBitmap(Other, 10, 30);
    EXPECT_EQ(Mismatches(Shown(S.X),
                         [&](int32_t X, int32_t Y, uint32_t G) {
                           if (X >= 10 && X < W - 10 && Y >= 30 && Y < H - 10)
                             return G == (Other.Pixel(X - 10, Y - 30) & 0xFFFFFFu);
                           return !Shared || G == 0u;
                         }),
              0);
    EXPECT_EQ(S.Host->FramesPresented(), 3);
  }
}

// A window uncovered shows the last frame of the shared image again, and black around it,
// without a new frame. (SDL's framebuffer may have been dropped by then, and the window waits
// for the next frame: that path is left out.)
TEST_F(SdlHost, AnUncoveredWindowShowsTheLastFrameAgain) {
  TShownHost S = ShowHost();
  ASSERT_NE(S.X.Dpy, nullptr);
  if (!ServerSharesMemory(S.X.Dpy)) GTEST_SKIP() << "no MIT-SHM";
  constexpr int32_t FW = 120, FH = 70, FX = 40, FY = 25;
  TBitmap32 Frame;
  Frame.UseStore(S.Host->FrameMemory(FW, FH));
  Frame.SetSizeForOverwrite(FW, FH);
  Paint(Frame, 9);
  S.Host->DrawBitmap(Frame, FX, FY);
  auto Expected = [&](int32_t X, int32_t Y, uint32_t G) {
    const bool In = X >= FX && X < FX + FW && Y >= FY && Y < FY + FH;
    return G == (In ? Frame.Pixel(X - FX, Y - FY) & 0xFFFFFFu : 0u);
  };
  ASSERT_EQ(Mismatches(Shown(S.X), Expected), 0);

  // A white window over all of it, gone again: the server forgets what lay under it.
  Display* D = S.X.Dpy;
  int RX = 0, RY = 0;
  Window Child = 0;
  XTranslateCoordinates(D, S.X.Id, DefaultRootWindow(D), 0, 0, &RX, &RY, &Child);
  XSetWindowAttributes A{};
  A.override_redirect = True;
  A.background_pixel = WhitePixel(D, DefaultScreen(D));
  const Window Cover = XCreateWindow(D, DefaultRootWindow(D), RX, RY, W, H, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &A);
  XMapRaised(D, Cover);
  XSync(D, False);
  const uint32_t Start = qm::GetTickCount();
  while (Shown(S.X)[0] != 0xFFFFFFu && qm::GetTickCount() - Start < 10000) SDL_Delay(10);
  ASSERT_EQ(Shown(S.X)[0], 0xFFFFFFu) << "the covering window never showed";
  XDestroyWindow(D, Cover);
  XSync(D, False);
  int Wrong = W * H;
  const uint32_t Again = qm::GetTickCount();
  while (qm::GetTickCount() - Again < 10000) {
    S.Host->ProcessMessages();
    const std::vector<uint32_t> Got = Shown(S.X);
    Wrong = 0;
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) Wrong += Expected(X, Y, Got[static_cast<size_t>(Y * W + X)]) ? 0 : 1;
    if (Wrong == 0) break;
    SDL_Delay(10);
  }
  EXPECT_EQ(Wrong, 0) << "pixels not shown again after the window was uncovered";
  EXPECT_EQ(S.Host->FramesPresented(), 1);
}

}  // namespace

namespace {

// A form that may be closed.
class TClosingForm : public TQuietForm {
 public:
  bool FormCloseQuery() override { return true; }
};

// The whole of a window as the X server shows it, as 0xRRGGBB words.
std::vector<uint32_t> ShownWhole(const TWindowOf& X, int32_t Width, int32_t Height) {
  XSync(X.Dpy, False);
  std::vector<uint32_t> Pixels;
  XImage* Image = XGetImage(X.Dpy, X.Id, 0, 0, static_cast<unsigned>(Width), static_cast<unsigned>(Height), AllPlanes,
                            ZPixmap);
  if (!Image) return Pixels;
  Pixels.reserve(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t Col = 0; Col < Width; ++Col) Pixels.push_back(static_cast<uint32_t>(XGetPixel(Image, Col, Y)) & 0xFFFFFFu);
  XDestroyImage(Image);
  return Pixels;
}

// Where a window shows something other than the bitmap (the first few, and how many).
int WholeMismatches(const std::vector<uint32_t>& Got, const TBitmap32& Want) {
  if (Got.size() != static_cast<size_t>(Want.Width()) * static_cast<size_t>(Want.Height())) {
    ADD_FAILURE() << "read " << Got.size() << " pixels";
    return Want.Width() * Want.Height();
  }
  int Wrong = 0;
  for (int32_t Y = 0; Y < Want.Height(); ++Y)
    for (int32_t X = 0; X < Want.Width(); ++X) {
      const uint32_t G = Got[static_cast<size_t>(Y) * static_cast<size_t>(Want.Width()) + static_cast<size_t>(X)];
      if (G != (Want.Pixel(X, Y) & 0xFFFFFFu) && Wrong++ < 5)
        ADD_FAILURE() << "pixel " << X << "," << Y << ": " << std::hex << G << " for " << Want.Pixel(X, Y);
    }
  return Wrong;
}

// A full-screen window shown black at once is on the screen, black, before any frame is made;
// the first frame, composed in the image the host lends for the screen's size from its idle
// handler as the saver does, then shows exactly, whether it went from the shared image or
// through the connection (as on large screens), and so does a next frame drawn in parts.
// Without MIT-SHM nothing is shown early.
TEST_F(SdlHost, AWindowShownBlackAtOnceShowsItsFrames) {
  struct TCase {
    const char* Name;
    int64_t SendFrom;
  } Cases[] = {{"first frame from the shared image", INT64_MAX}, {"first frame through the connection", 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TClosingForm Form;
    qm::TSdlHost Host(std::nullopt);
    ASSERT_TRUE(Host.Valid());
    Host.Attach(&Form);
    Host.SetFullScreenStyle(true);
    Host.SetSendFirstFrameFrom(C.SendFrom);
    const TWindowOf X = XOf(Host.Window());
    ASSERT_NE(X.Dpy, nullptr);
    const bool Shared = ServerSharesMemory(X.Dpy);
    Host.ShowBlackAtOnce();
    XWindowAttributes A{};
    const uint32_t Start = qm::GetTickCount();
    while (Shared && (!XGetWindowAttributes(X.Dpy, X.Id, &A) || A.map_state != IsViewable) &&
           qm::GetTickCount() - Start < 10000)
      SDL_Delay(5);
    ASSERT_TRUE(XGetWindowAttributes(X.Dpy, X.Id, &A));
    if (!Shared) {
      EXPECT_NE(A.map_state, IsViewable);
      GTEST_SKIP() << "no MIT-SHM";
    }
    ASSERT_EQ(A.map_state, IsViewable);
    const int32_t SW = Host.ScreenWidth(), SH = Host.ScreenHeight();
    EXPECT_EQ(Host.ClientWidth(), SW);
    EXPECT_EQ(Host.ClientHeight(), SH);
    EXPECT_EQ(Mismatches(Shown(X), [](int32_t, int32_t, uint32_t G) { return G == 0u; }), 0);

    TBitmap32 Frame;
    Frame.UseStore(Host.FrameMemory(SW, SH));
    Frame.SetSizeForOverwrite(SW, SH);
    ASSERT_TRUE(Frame.InStore());
    // The second frame changes only the parts, so the window must then show the whole of it.
    const std::vector<TRect> Parts = {TRect{3, 1, SW / 2, 40}, TRect{SW - 70, SH / 2, SW, SH / 2 + 9},
                                      TRect{0, SH - 5, SW, SH}};
    std::vector<uint32_t> AfterFirst;
    int Frames = 0;
    Host.SetIdleHandler([&] {
      Frame.BeginWrite();  // as the engine does before its first write into the frame
      if (++Frames == 1) {
        Paint(Frame, 13);
        Host.DrawBitmap(Frame, 0, 0);
        AfterFirst = ShownWhole(X, SW, SH);
        return false;
      }
      for (const TRect& R : Parts)
        for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
          for (int32_t PX = R.Left; PX < R.Right; ++PX) Frame.SetPixel(PX, Y, 0xFF000000u | (Frame.Pixel(PX, Y) ^ 0x5A5A5Au));
      Host.DrawBitmapParts(Frame, 0, 0, Parts.data(), Parts.size());
      Host.RequestClose();
      return true;
    });
    TBitmap32 First(SW, SH);
    Paint(First, 13);
    Host.Show();
    Host.Run();
    EXPECT_EQ(Host.FramesPresented(), 2);
    EXPECT_EQ(WholeMismatches(AfterFirst, First), 0) << "after the first frame";
    EXPECT_EQ(WholeMismatches(ShownWhole(X, SW, SH), Frame), 0) << "after the second frame";
  }
}

}  // namespace
