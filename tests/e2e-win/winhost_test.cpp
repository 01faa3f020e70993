// The Win32 back end against real windows (under Wine and Xvfb here): what reaches the
// screen, which input reaches the form, how the message loop calls the idle handler, the
// password change's library calls, the single-instance semaphore and the preview window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/uInstanceSemaphore.h"
#include "platform/win32/uPasswordChange.h"
#include "platform/win32/uSystemLibraries.h"
#include "platform/win32/uWinHost.h"
#include "platform/win32/uWinPreview.h"

#include <windows.h>
#include <wtsapi32.h>

namespace qm {
namespace {

// The form's side: every event it receives, in order.
class TRecorder : public TFormEvents {
 public:
  std::vector<std::string> Events;
  bool AllowClose = true;
  void FormResize() override { Events.push_back("resize"); }
  void FormMouseMove(int32_t X, int32_t Y) override {
    Events.push_back("move " + std::to_string(X) + " " + std::to_string(Y));
  }
  void FormMouseDown() override { Events.push_back("down"); }
  void FormKeyDown() override { Events.push_back("key"); }
  bool FormCloseQuery() override {
    Events.push_back("query");
    return AllowClose;
  }
  void FormClose() override { Events.push_back("close"); }
  void FormVisibleChange(bool Visible) override { Events.push_back(Visible ? "seen" : "hidden"); }
  size_t Count(const std::string& Event) const {
    size_t N = 0;
    for (const std::string& E : Events) N += E == Event;
    return N;
  }
};

// A picture whose every pixel differs from the others (and from black), so that a pixel in
// the wrong place shows. Salt tells two pictures of the same size apart.
TBitmap32 Fixture(int32_t W, int32_t H, uint32_t Salt) {
  TBitmap32 B(W, H);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) B.SetPixel(X, Y, 0xFF000000u | (Salt << 16) | (uint32_t(Y + 1) << 8) | uint32_t(X + 1));
  return B;
}

// The client area as the screen shows it, rows top to bottom, 0x00RRGGBB.
std::vector<uint32_t> ReadClient(HWND Window, int32_t W, int32_t H) {
  std::vector<uint32_t> Pixels(static_cast<size_t>(W) * static_cast<size_t>(H));
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = W;
  Info.bmiHeader.biHeight = -H;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  const HDC Screen = GetDC(Window);
  const HDC Memory = CreateCompatibleDC(Screen);
  const HBITMAP Section = CreateDIBSection(Screen, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  const HGDIOBJ Old = SelectObject(Memory, Section);
  BitBlt(Memory, 0, 0, W, H, Screen, 0, 0, SRCCOPY);
  GdiFlush();
  const uint32_t* Source = static_cast<const uint32_t*>(Bits);
  for (size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = Source[I] & 0x00FFFFFFu;
  SelectObject(Memory, Old);
  DeleteObject(Section);
  DeleteDC(Memory);
  ReleaseDC(Window, Screen);
  return Pixels;
}

// A shown, framed window with a client area of W x H, its first paint done.
void OpenWindowed(TWinHost& Host, int32_t W, int32_t H) {
  Host.SetFullScreenStyle(false);
  RECT Outer{0, 0, W, H};
  AdjustWindowRectEx(&Outer, static_cast<DWORD>(GetWindowLongPtrW(Host.Handle(), GWL_STYLE)), FALSE, 0);
  Host.SetBounds(40, 40, Outer.right - Outer.left, Outer.bottom - Outer.top);
  Host.Show();
  for (int I = 0; I < 20; ++I) {
    Host.ProcessMessages();
    Sleep(5);
  }
  ASSERT_EQ(Host.ClientWidth(), W);
  ASSERT_EQ(Host.ClientHeight(), H);
}

// Posts the messages to Window from another thread, Gap apart, then WM_CLOSE.
std::thread PostLater(HWND Window, std::vector<UINT> Messages, int GapMs) {
  return std::thread([=] {
    for (UINT M : Messages) {
      std::this_thread::sleep_for(std::chrono::milliseconds(GapMs));
      PostMessageW(Window, M, 0, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(GapMs));
    PostMessageW(Window, WM_CLOSE, 0, 0);
  });
}

// Larger than the smallest client area a framed window may have.
constexpr int32_t ClientW = 160, ClientH = 120;
constexpr int32_t PictureW = 100, PictureH = 70;

struct TDrawCase {
  const char* Name;
  int32_t X, Y;
};

class DrawBitmapAt : public ::testing::TestWithParam<TDrawCase> {};

// Every client pixel shows the bitmap pixel at its place, or black where the bitmap is not:
// rows top to bottom, cut at every edge.
TEST_P(DrawBitmapAt, ShowsTheBitmapUnscaledAndCut) {
  const TDrawCase& C = GetParam();
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  OpenWindowed(Host, ClientW, ClientH);
  const TBitmap32 Picture = Fixture(PictureW, PictureH, 1);
  Host.DrawBitmap(Picture, C.X, C.Y);
  EXPECT_EQ(Host.FramesPresented(), 1);
  const std::vector<uint32_t> Shown = ReadClient(Host.Handle(), ClientW, ClientH);
  int Wrong = 0;
  for (int32_t Y = 0; Y < ClientH; ++Y)
    for (int32_t X = 0; X < ClientW; ++X) {
      const int32_t SX = X - C.X, SY = Y - C.Y;
      const bool Inside = SX >= 0 && SY >= 0 && SX < Picture.Width() && SY < Picture.Height();
      const uint32_t Want = Inside ? Picture.Pixel(SX, SY) & 0x00FFFFFFu : 0;
      const uint32_t Got = Shown[static_cast<size_t>(Y) * ClientW + static_cast<size_t>(X)];
      if (Got != Want && Wrong++ < 5) ADD_FAILURE() << "pixel " << X << "," << Y << ": " << std::hex << Got << " not " << Want;
    }
  EXPECT_EQ(Wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Places, DrawBitmapAt,
                         ::testing::Values(TDrawCase{"TopLeft", 0, 0}, TDrawCase{"Inside", 9, 5},
                                           TDrawCase{"CutLeftAndTop", -7, -4}, TDrawCase{"CutRightAndBottom", 90, 80},
                                           TDrawCase{"Outside", -150, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TPartsCase {
  const char* Name;
  int32_t X, Y;
  std::vector<TRect> Parts;
};

class DrawBitmapParts : public ::testing::TestWithParam<TPartsCase> {};

// After a whole draw, a draw of parts changes exactly those parts (where the window shows
// them) and leaves the rest as it was: a part is taken from its own rows, counted from the
// top, wherever it lies in the bitmap.
TEST_P(DrawBitmapParts, ChangesOnlyTheParts) {
  const TPartsCase& C = GetParam();
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  OpenWindowed(Host, ClientW, ClientH);
  TBitmap32 Picture = Fixture(PictureW, PictureH, 1);
  Host.DrawBitmap(Picture, C.X, C.Y);
  const TBitmap32 Before = Picture;
  const TBitmap32 After = Fixture(PictureW, PictureH, 2);
  // The same bitmap with new contents, as the engine hands over its next frame.
  std::copy(After.Bits(), After.Bits() + PictureW * PictureH, Picture.Bits());
  Host.DrawBitmapParts(Picture, C.X, C.Y, C.Parts.data(), C.Parts.size());
  const std::vector<uint32_t> Shown = ReadClient(Host.Handle(), ClientW, ClientH);
  int Wrong = 0;
  for (int32_t Y = 0; Y < ClientH; ++Y)
    for (int32_t X = 0; X < ClientW; ++X) {
      const int32_t SX = X - C.X, SY = Y - C.Y;
      uint32_t Want = 0;
      if (SX >= 0 && SY >= 0 && SX < PictureW && SY < PictureH) {
        bool InPart = false;
        for (const TRect& P : C.Parts) InPart = InPart || (SX >= P.Left && SX < P.Right && SY >= P.Top && SY < P.Bottom);
        Want = (InPart ? After : Before).Pixel(SX, SY) & 0x00FFFFFFu;
      }
      const uint32_t Got = Shown[static_cast<size_t>(Y) * ClientW + static_cast<size_t>(X)];
      if (Got != Want && Wrong++ < 5) ADD_FAILURE() << "pixel " << X << "," << Y << ": " << std::hex << Got << " not " << Want;
    }
  EXPECT_EQ(Wrong, 0);
  EXPECT_EQ(Host.FramesPresented(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, DrawBitmapParts,
    ::testing::Values(TPartsCase{"TopRows", 3, 2, {TRect{0, 0, PictureW, 3}}},
                      TPartsCase{"BottomRows", 3, 2, {TRect{0, PictureH - 4, PictureW, PictureH}}},
                      TPartsCase{"SmallBlocks", 10, 6, {TRect{2, 3, 7, 5}, TRect{80, 50, 98, 69}, TRect{15, 12, 16, 13}}},
                      TPartsCase{"CutByTheWindow", -6, 80, {TRect{0, 0, 12, 10}, TRect{20, 34, PictureW, PictureH}}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Once the window had to paint itself (uncovered, say), it no longer shows the previous draw:
// a draw of parts then sends the whole bitmap.
TEST(WinHost, PartsAfterAPaintSendTheWholeBitmap) {
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  OpenWindowed(Host, ClientW, ClientH);
  TBitmap32 Picture = Fixture(ClientW, ClientH, 1);
  Host.DrawBitmap(Picture, 0, 0);
  InvalidateRect(Host.Handle(), nullptr, TRUE);
  UpdateWindow(Host.Handle());
  const TBitmap32 After = Fixture(ClientW, ClientH, 3);
  std::copy(After.Bits(), After.Bits() + ClientW * ClientH, Picture.Bits());
  const TRect One{0, 0, 1, 1};
  Host.DrawBitmapParts(Picture, 0, 0, &One, 1);
  const std::vector<uint32_t> Shown = ReadClient(Host.Handle(), ClientW, ClientH);
  EXPECT_EQ(Shown[0], After.Pixel(0, 0) & 0xFFFFFF);
  EXPECT_EQ(Shown[static_cast<size_t>(ClientH - 1) * ClientW + ClientW - 1], After.Pixel(ClientW - 1, ClientH - 1) & 0xFFFFFF);
}

struct TInputCase {
  const char* Name;
  bool FullScreen;
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
  std::vector<std::string> Expected;
};

class WinHostInput : public ::testing::TestWithParam<TInputCase> {};

TEST_P(WinHostInput, ReachesTheForm) {
  const TInputCase& C = GetParam();
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  TRecorder Form;
  OpenWindowed(Host, ClientW, ClientH);
  if (C.FullScreen) Host.SetFullScreenStyle(true);
  Host.ProcessMessages();
  Host.Attach(&Form);
  PostMessageW(Host.Handle(), C.Message, C.WParam, C.LParam);
  Host.ProcessMessages();
  EXPECT_EQ(Form.Events, C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WinHostInput,
    ::testing::Values(TInputCase{"MouseMove", true, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20), {"move 10 20"}},
                      TInputCase{"LeftButton", true, WM_LBUTTONDOWN, MK_LBUTTON, 0, {"down"}},
                      TInputCase{"RightButton", true, WM_RBUTTONDOWN, MK_RBUTTON, 0, {"down"}},
                      TInputCase{"MiddleButton", true, WM_MBUTTONDOWN, MK_MBUTTON, 0, {"down"}},
                      TInputCase{"SideButton", true, WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), 0, {"down"}},
                      TInputCase{"Key", true, WM_KEYDOWN, VK_SPACE, 1, {"key"}},
                      TInputCase{"AltKey", true, WM_SYSKEYDOWN, VK_MENU, 1 << 29, {"key"}},
                      TInputCase{"CloseCommand", true, WM_SYSCOMMAND, SC_CLOSE, 0, {"query", "close"}},
                      TInputCase{"WindowedMouseMove", false, WM_MOUSEMOVE, 0, MAKELPARAM(5, 6), {"move 5 6"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A refused close leaves everything running; an allowed one closes once and hides the window.
TEST(WinHost, CloseGoesThroughTheCloseQuery) {
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  TRecorder Form;
  OpenWindowed(Host, ClientW, ClientH);
  Host.Attach(&Form);
  Form.AllowClose = false;
  PostMessageW(Host.Handle(), WM_CLOSE, 0, 0);
  Host.ProcessMessages();
  EXPECT_EQ(Form.Events, (std::vector<std::string>{"query"}));
  EXPECT_FALSE(Host.Closed());
  EXPECT_TRUE(IsWindowVisible(Host.Handle()));

  Form.AllowClose = true;
  Host.RequestClose();
  EXPECT_EQ(Form.Events, (std::vector<std::string>{"query", "query", "close"}));
  EXPECT_TRUE(Host.Closed());
  EXPECT_FALSE(IsWindowVisible(Host.Handle()));
  // Nothing reaches a closed form.
  PostMessageW(Host.Handle(), WM_KEYDOWN, VK_SPACE, 1);
  PostMessageW(Host.Handle(), WM_CLOSE, 0, 0);
  Host.ProcessMessages();
  Host.RequestClose();
  EXPECT_EQ(Form.Events.size(), 3u);
}

// An idle handler that keeps answering "not done" is called again and again without any
// message; the loop ends when it closes the window.
TEST(WinHost, IdleHandlerRunsWhileNotDone) {
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  TRecorder Form;
  OpenWindowed(Host, ClientW, ClientH);
  Host.Attach(&Form);
  int Calls = 0;
  Host.SetIdleHandler([&] {
    if (++Calls == 50) Host.RequestClose();
    return false;
  });
  Host.Run();
  EXPECT_EQ(Calls, 50);
  EXPECT_TRUE(Host.Closed());
}

// Once the handler answers "done" the loop waits for the next message instead of calling it
// again: one call at the start and at most one per message.
TEST(WinHost, IdleHandlerDoneWaitsForAMessage) {
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  TRecorder Form;
  OpenWindowed(Host, ClientW, ClientH);
  Host.Attach(&Form);
  int Calls = 0;
  Host.SetIdleHandler([&] {
    ++Calls;
    return true;
  });
  std::thread Poster = PostLater(Host.Handle(), {WM_NULL, WM_NULL, WM_NULL}, 60);
  Host.Run();
  Poster.join();
  // Three messages of ours and whatever few the system sends; a loop that spins makes thousands.
  EXPECT_GE(Calls, 1);
  EXPECT_LE(Calls, 10);
}

// While the window is minimized nobody sees it: the form is told, and the idle handler is not
// called until the window is back.
// The loop's events were: hidden (no frame), seen again, a frame, ..., the close. Only the
// events of the loop count: what minimizing, restoring and the like sent the form on the
// way (resizes, the pointer's moves) does not matter.
void ExpectHiddenThenSeen(const TRecorder& Form) {
  std::vector<std::string> Loop;
  for (const std::string& E : Form.Events)
    if (E == "hidden" || E == "seen" || E == "idle" || E == "close") Loop.push_back(E);
  ASSERT_GE(Loop.size(), 4u);
  EXPECT_EQ(Loop[0], "hidden");
  EXPECT_EQ(Loop[1], "seen");
  EXPECT_EQ(Loop[2], "idle");
  EXPECT_EQ(Loop.back(), "close");
}

TEST(WinHost, MinimizedWindowGetsNoFrames) {
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  TRecorder Form;
  OpenWindowed(Host, ClientW, ClientH);
  Host.Attach(&Form);
  Host.SetIdleHandler([&] {
    Form.Events.push_back("idle");
    return true;
  });
  ShowWindow(Host.Handle(), SW_MINIMIZE);
  Host.ProcessMessages();
  ASSERT_TRUE(IsIconic(Host.Handle()));
  std::thread Restorer([W = Host.Handle()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ShowWindowAsync(W, SW_RESTORE);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PostMessageW(W, WM_CLOSE, 0, 0);
  });
  Host.Run();
  Restorer.join();
  ExpectHiddenThenSeen(Form);
}

// The system's notices a saver must take, sent as the system would send them (Wine sends
// none of them itself): a display turned off or a locked session stops the frames until it
// is on or unlocked again.
struct TNoticeCase {
  const char* Name;
  UINT Message;
  WPARAM Off, On;
  bool PowerSetting;  // LParam carries a display-state setting: 0 (off) or 1 (on)
};

class WinHostNotice : public ::testing::TestWithParam<TNoticeCase> {};

LRESULT SendNotice(HWND Window, const TNoticeCase& Case, bool On) {
  if (!Case.PowerSetting) return SendMessageW(Window, Case.Message, On ? Case.On : Case.Off, 0);
  // GUID_CONSOLE_DISPLAY_STATE, with its DWORD after the header.
  alignas(POWERBROADCAST_SETTING) unsigned char Buffer[sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD)] = {};
  auto* Setting = reinterpret_cast<POWERBROADCAST_SETTING*>(Buffer);
  Setting->PowerSetting = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
  Setting->DataLength = sizeof(DWORD);
  const DWORD State = On ? 1 : 0;
  std::memcpy(Setting->Data, &State, sizeof(State));
  return SendMessageW(Window, Case.Message, Case.Off, reinterpret_cast<LPARAM>(Setting));
}

TEST_P(WinHostNotice, StopsTheFramesUntilUndone) {
  const TNoticeCase& Case = GetParam();
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  TRecorder Form;
  OpenWindowed(Host, ClientW, ClientH);
  Host.Attach(&Form);
  Host.SetIdleHandler([&] {
    Form.Events.push_back("idle");
    return true;
  });
  SendNotice(Host.Handle(), Case, false);
  std::thread Undo([W = Host.Handle(), Case] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendNotice(W, Case, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PostMessageW(W, WM_CLOSE, 0, 0);
  });
  Host.Run();
  Undo.join();
  ExpectHiddenThenSeen(Form);
}

INSTANTIATE_TEST_SUITE_P(Notices, WinHostNotice,
                         ::testing::Values(TNoticeCase{"DisplayOff", WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                                                       PBT_POWERSETTINGCHANGE, true},
                                           TNoticeCase{"SessionLocked", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK,
                                                       WTS_SESSION_UNLOCK, false}),
                         [](const ::testing::TestParamInfo<TNoticeCase>& Info) { return Info.param.Name; });

// Full screen: a borderless topmost popup exactly over the primary monitor; windowed: a
// framed, resizable window whose outer bounds are those asked for.
TEST(WinHost, FullScreenAndWindowedStyles) {
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  EXPECT_EQ(Host.ScreenWidth(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(Host.ScreenHeight(), GetSystemMetrics(SM_CYSCREEN));

  Host.SetFullScreenStyle(true);
  Host.SetTopmost(true);
  Host.SetBounds(0, 0, Host.ScreenWidth(), Host.ScreenHeight());
  Host.Show();
  Host.ProcessMessages();
  LONG_PTR Style = GetWindowLongPtrW(Host.Handle(), GWL_STYLE);
  EXPECT_TRUE(Style & WS_POPUP);
  EXPECT_FALSE(Style & (WS_CAPTION | WS_THICKFRAME));
  EXPECT_TRUE(GetWindowLongPtrW(Host.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(Host.ClientWidth(), Host.ScreenWidth());
  EXPECT_EQ(Host.ClientHeight(), Host.ScreenHeight());

  Host.SetFullScreenStyle(false);
  Host.SetTopmost(false);
  Host.SetBounds(100, 80, 300, 200);
  Host.ProcessMessages();
  Style = GetWindowLongPtrW(Host.Handle(), GWL_STYLE);
  EXPECT_EQ(Style & (WS_CAPTION | WS_THICKFRAME), WS_CAPTION | WS_THICKFRAME);
  EXPECT_FALSE(GetWindowLongPtrW(Host.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT R{};
  GetWindowRect(Host.Handle(), &R);
  EXPECT_EQ(R.left, 100);
  EXPECT_EQ(R.top, 80);
  EXPECT_EQ(R.right - R.left, 300);
  EXPECT_EQ(R.bottom - R.top, 200);
  EXPECT_LT(Host.ClientWidth(), 300);
  EXPECT_LT(Host.ClientHeight(), 200);
}

// A resize of the window reaches the form with the new client size readable.
TEST(WinHost, ResizeReachesTheForm) {
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  TRecorder Form;
  OpenWindowed(Host, ClientW, ClientH);
  Host.Attach(&Form);
  Host.SetBounds(40, 40, 400, 300);
  EXPECT_EQ(Form.Count("resize"), 1u);
  RECT R{};
  GetClientRect(Host.Handle(), &R);
  EXPECT_EQ(Host.ClientWidth(), R.right);
}

TEST(WinHost, HiddenCursorStaysHiddenOverTheWindow) {
  TWinHost Host;
  ASSERT_TRUE(Host.Valid());
  OpenWindowed(Host, ClientW, ClientH);
  Host.ShowCursor(false);
  EXPECT_EQ(SendMessageW(Host.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Host.Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            TRUE);
  EXPECT_EQ(GetCursor(), nullptr);
  Host.ShowCursor(true);
  SendMessageW(Host.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Host.Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_NE(GetCursor(), nullptr);
}

std::wstring BesideTheProgram(const wchar_t* Name) {
  wchar_t Path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, Path, MAX_PATH);
  std::wstring Folder(Path);
  Folder.resize(Folder.find_last_of(L"\\/") + 1);
  return Folder + Name;
}

std::string LastCall() {
  char Text[256] = {};
  const DWORD N = GetEnvironmentVariableA("QM_FAKEMPR_CALL", Text, sizeof Text);
  return N > 0 && N < sizeof Text ? std::string(Text, N) : std::string();
}

struct TPasswordCase {
  const char* Name;
  std::wstring Library;
  std::string Handle;
  TPasswordChange Expected;
  std::string Call;  // what the library's entry was called with; empty: not called
};

class PasswordChange : public ::testing::TestWithParam<TPasswordCase> {};

TEST_P(PasswordChange, CallsTheEntryOnlyWhenThereIsOne) {
  const TPasswordCase& C = GetParam();
  SetEnvironmentVariableA("QM_FAKEMPR_CALL", nullptr);
  EXPECT_EQ(ChangeSaverPassword(C.Library, C.Handle), C.Expected);
  EXPECT_EQ(LastCall(), C.Call);
  // The library is let go again.
  EXPECT_EQ(GetModuleHandleW(BesideTheProgram(L"qm_fakempr.dll").c_str()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, PasswordChange,
    ::testing::Values(
        TPasswordCase{"Called", BesideTheProgram(L"qm_fakempr.dll"), "1234", TPasswordChange::Called, "SCRSAVE 1234 0 0"},
        TPasswordCase{"InvalidHandle", BesideTheProgram(L"qm_fakempr.dll"), "12AB", TPasswordChange::InvalidHandle, ""},
        TPasswordCase{"NoEntry", SystemLibraryPath(L"KERNEL32.DLL"), "1234", TPasswordChange::NoEntry, ""},
        TPasswordCase{"NoLibrary", BesideTheProgram(L"qm_no_such_library.dll"), "1234", TPasswordChange::NoLibrary, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PasswordChange, LooksInTheSystemFolder) {
  wchar_t Folder[MAX_PATH] = {};
  GetSystemDirectoryW(Folder, MAX_PATH);
  EXPECT_EQ(SystemLibraryPath(L"MPR.DLL"), std::wstring(Folder) + L"\\MPR.DLL");
}

// qm_fakempr.dll lies beside this program, where a planted library would lie beside a saver.
TEST(SystemLibraries, NothingIsTakenFromBesideTheProgramOnceRestricted) {
  HMODULE Bare = LoadLibraryW(L"qm_fakempr.dll");
  ASSERT_NE(Bare, nullptr) << "the default order finds the library beside the program";
  FreeLibrary(Bare);
  EXPECT_TRUE(RestrictLibrarySearch());
  EXPECT_EQ(LoadLibraryW(L"qm_fakempr.dll"), nullptr);
  EXPECT_EQ(LoadSystemLibrary(L"qm_fakempr.dll"), nullptr);
  // The system's own still load, from the system folder.
  HMODULE System = LoadSystemLibrary(L"winmm.dll");
  ASSERT_NE(System, nullptr);
  wchar_t Path[MAX_PATH] = {};
  GetModuleFileNameW(System, Path, MAX_PATH);
  EXPECT_EQ(_wcsicmp(Path, SystemLibraryPath(L"winmm.dll").c_str()), 0);
  FreeLibrary(System);
}

TEST(InstanceSemaphore, OneHolderAtATime) {
  TInstanceSemaphore First, Second;
  ASSERT_EQ(First.Acquire(), TLockResult::Acquired);
  EXPECT_EQ(Second.Acquire(), TLockResult::AlreadyRunning);
  First.Release();
  EXPECT_EQ(Second.Acquire(), TLockResult::Acquired);
  EXPECT_EQ(First.Acquire(), TLockResult::AlreadyRunning);
}

// The parent of the preview for the tests below: a plain window whose timers resize and
// then destroy it, so that the preview's own loop sees both.
constexpr UINT_PTR ResizeTimer = 1, ReadTimer = 2, DestroyTimer = 3;
std::vector<uint32_t> GPreviewShown;
RECT GChildAfterResize{};

LRESULT CALLBACK ParentProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_TIMER) {
    KillTimer(Window, WParam);
    const HWND Child = FindWindowExW(Window, nullptr, L"QuillmerePreview", nullptr);
    if (WParam == ResizeTimer) {
      GPreviewShown = ReadClient(Window, 60, 40);
      SetWindowPos(Window, nullptr, 0, 0, 90, 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (WParam == ReadTimer) {
      if (Child) GetClientRect(Child, &GChildAfterResize);
    } else if (WParam == DestroyTimer) {
      DestroyWindow(Window);
    }
    return 0;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

// The preview covers its parent's client area with the picture, follows the parent's size,
// and ends with the parent.
TEST(WinPreview, FillsItsParentAndEndsWithIt) {
  WNDCLASSW Class{};
  Class.lpfnWndProc = ParentProc;
  Class.hInstance = GetModuleHandleW(nullptr);
  Class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  Class.lpszClassName = L"QmTestPreviewParent";
  RegisterClassW(&Class);
  const HWND Parent = CreateWindowExW(0, L"QmTestPreviewParent", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 300, 300, 60, 40, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(Parent, nullptr);
  const int64_t Handle = reinterpret_cast<intptr_t>(Parent);
  TWinPreview Preview;
  ASSERT_TRUE(Preview.WaitUntilVisible(Handle));
  int32_t W = 0, H = 0;
  ASSERT_TRUE(Preview.GetWindowSize(Handle, W, H));
  EXPECT_EQ(W, 60);
  EXPECT_EQ(H, 40);
  // RunPreview hands over the picture at the window's size; 3 x 2 blocks of 20 x 20 here.
  TBitmap32 Picture(60, 40);
  const TBitmap32 Blocks = Fixture(3, 2, 5);
  for (int32_t Y = 0; Y < 40; ++Y)
    for (int32_t X = 0; X < 60; ++X) Picture.SetPixel(X, Y, Blocks.Pixel(X / 20, Y / 20));
  Preview.DrawPicture(Handle, Picture);
  ASSERT_TRUE(Preview.HasWindow());
  SetTimer(Parent, ResizeTimer, 100, nullptr);
  SetTimer(Parent, ReadTimer, 100 + 3 * TWinPreview::ParentCheckMs, nullptr);
  SetTimer(Parent, DestroyTimer, 200 + 3 * TWinPreview::ParentCheckMs, nullptr);
  Preview.Run();
  EXPECT_FALSE(Preview.HasWindow());
  EXPECT_FALSE(IsWindow(Parent));

  ASSERT_EQ(GPreviewShown.size(), 60u * 40u);
  int Wrong = 0;
  for (int32_t Y = 0; Y < 40; ++Y)
    for (int32_t X = 0; X < 60; ++X)
      Wrong += GPreviewShown[static_cast<size_t>(Y) * 60 + static_cast<size_t>(X)] != (Picture.Pixel(X, Y) & 0xFFFFFF);
  EXPECT_EQ(Wrong, 0);
  EXPECT_EQ(GChildAfterResize.right, 90);
  EXPECT_EQ(GChildAfterResize.bottom, 50);
}

TEST(WinPreview, NoWindowNoPreview) {
  TWinPreview Preview;
  EXPECT_FALSE(Preview.WaitUntilVisible(0x7FFF1234));
  int32_t W = 0, H = 0;
  EXPECT_FALSE(Preview.GetWindowSize(0x7FFF1234, W, H));
  Preview.Run();  // returns at once: there is nothing to run
  EXPECT_FALSE(Preview.HasWindow());
}

}  // namespace
}  // namespace qm
