#include "platform/win32/uWinHost.h"

#include <algorithm>
#include <cstdio>

#include "platform/win32/uGdiBlit.h"
#include "platform/win32/uSystemLibraries.h"
#include "platform/win32/uWinText.h"
#include "project/uResizer.h"
#include "render/uRectCover.h"

#include <windows.h>
#include <wtsapi32.h>

namespace qm {

namespace {

constexpr wchar_t HostClassName[] = L"QuillmereSaver";
// While nothing is to be drawn the loop still looks at the window's state this often, for
// changes that Windows does not announce with a message.
constexpr DWORD SeenPollMs = 500;
// Drives the frames while the system's own loop moves or sizes the window.
constexpr UINT_PTR SizeMoveTimer = 1;
constexpr UINT SizeMoveTimerMs = 10;
// The display's power state (off, on, dimmed), announced from Windows 8 on.
constexpr GUID DisplayStateGuid = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

LRESULT CALLBACK HostWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_NCCREATE) {
    const auto* Create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
  }
  auto* Host = reinterpret_cast<TWinHost*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
  if (Message == WM_NCDESTROY) SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
  if (!Host) return DefWindowProcW(Window, Message, WParam, LParam);
  return Host->HandleMessage(Window, Message, WParam, LParam);
}

bool RegisterHostClass() {
  static const bool Registered = [] {
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    // The window keeps one device context, so that a frame costs no GetDC.
    Class.style = CS_OWNDC;
    Class.lpfnWndProc = HostWindowProc;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.hIcon = LoadIconW(Class.hInstance, MAKEINTRESOURCEW(1));
    Class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    Class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    Class.lpszClassName = HostClassName;
    return RegisterClassExW(&Class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return Registered;
}

BOOL CALLBACK AddMonitor(HMONITOR Monitor, HDC, LPRECT, LPARAM Data) {
  auto& List = *reinterpret_cast<std::vector<TRect>*>(Data);
  MONITORINFO Info{};
  Info.cbSize = sizeof(Info);
  if (!GetMonitorInfoW(Monitor, &Info)) return TRUE;
  const TRect R{Info.rcMonitor.left, Info.rcMonitor.top, Info.rcMonitor.right, Info.rcMonitor.bottom};
  if (Info.dwFlags & MONITORINFOF_PRIMARY) List.insert(List.begin(), R);
  else List.push_back(R);
  return TRUE;
}

}  // namespace

TWinHost::TWinHost() {
  FChanged.reserve(256);
  if (!RegisterHostClass()) {
    std::fprintf(stderr, "quillmere: cannot register the window class (error %lu)\n", GetLastError());
    return;
  }
  ReadMonitors();
  FWindow = CreateWindowExW(0, HostClassName, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
  if (!FWindow) {
    std::fprintf(stderr, "quillmere: cannot open a window (error %lu)\n", GetLastError());
    return;
  }
  FDc = GetDC(FWindow);
  // Both only tell; where the system cannot, the window simply counts as seen.
  FPowerNotify = RegisterPowerSettingNotification(FWindow, &DisplayStateGuid, DEVICE_NOTIFY_WINDOW_HANDLE);
  // Loaded, not imported: wtsapi32 is no known system library, so an import would be looked
  // for beside the program before the program can limit where libraries come from.
  FSessionLibrary = LoadSystemLibrary(L"wtsapi32.dll");
  const auto Register = reinterpret_cast<BOOL(WINAPI*)(HWND, DWORD)>(reinterpret_cast<void*>(
      FSessionLibrary ? GetProcAddress(FSessionLibrary, "WTSRegisterSessionNotification") : nullptr));
  if (!Register || !Register(FWindow, NOTIFY_FOR_THIS_SESSION)) {
    if (FSessionLibrary) FreeLibrary(FSessionLibrary);
    FSessionLibrary = nullptr;
  }
}

TWinHost::~TWinHost() {
  DestroyMirrors();
  if (!FWindow) return;
  if (FPowerNotify) UnregisterPowerSettingNotification(static_cast<HPOWERNOTIFY>(FPowerNotify));
  if (FSessionLibrary) {
    const auto Unregister = reinterpret_cast<BOOL(WINAPI*)(HWND)>(
        reinterpret_cast<void*>(GetProcAddress(FSessionLibrary, "WTSUnRegisterSessionNotification")));
    if (Unregister) Unregister(FWindow);
    FreeLibrary(FSessionLibrary);
  }
  if (FDc) ReleaseDC(FWindow, FDc);
  DestroyWindow(FWindow);
}

int32_t TWinHost::ClientWidth() const {
  RECT R{};
  if (FWindow) GetClientRect(FWindow, &R);
  return R.right - R.left;
}

int32_t TWinHost::ClientHeight() const {
  RECT R{};
  if (FWindow) GetClientRect(FWindow, &R);
  return R.bottom - R.top;
}

TRect TWinHost::Primary() const {
  if (!FMonitors.empty()) return FMonitors.front();
  return TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// The form's screen is the primary monitor, which Windows always puts at (0, 0).
int32_t TWinHost::ScreenWidth() const { return Primary().Width(); }

int32_t TWinHost::ScreenHeight() const { return Primary().Height(); }

void TWinHost::ReadMonitors() {
  std::vector<TRect> List;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&List));
  FMonitors = std::move(List);
}

void TWinHost::SetFullScreenStyle(bool FullScreen) {
  FFullScreen = FullScreen;
  if (!FWindow) return;
  const LONG_PTR Visible = GetWindowLongPtrW(FWindow, GWL_STYLE) & WS_VISIBLE;
  SetWindowLongPtrW(FWindow, GWL_STYLE, (FullScreen ? WS_POPUP : WS_OVERLAPPEDWINDOW) | Visible);
  SetWindowPos(FWindow, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinHost::SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  if (!FWindow) return;
  // Outer bounds, as Windows counts them; the change of client size reaches the form
  // through WM_SIZE.
  SetWindowPos(FWindow, nullptr, Left, Top, std::max(1, Width), std::max(1, Height), SWP_NOZORDER | SWP_NOACTIVATE);
}

TRect TWinHost::WorkArea() const {
  RECT R{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &R, 0) || R.right <= R.left || R.bottom <= R.top) return Primary();
  return TRect{R.left, R.top, R.right, R.bottom};
}

void TWinHost::GetFrameSize(int32_t& Width, int32_t& Height) const {
  RECT R{0, 0, 0, 0};
  if (!AdjustWindowRectEx(&R, WS_OVERLAPPEDWINDOW, FALSE, 0)) R = RECT{0, 0, 0, 0};
  Width = R.right - R.left;
  Height = R.bottom - R.top;
}

void TWinHost::SetCaption(const std::string& Caption) {
  if (!FWindow) return;
  const std::wstring Text = Utf8ToWide(Caption);
  SetWindowTextW(FWindow, Text.c_str());
  for (TMirror& M : FMirrors) SetWindowTextW(M.Window, Text.c_str());
}

void TWinHost::ShowCursor(bool Show) {
  FCursorHidden = !Show;
  ApplyCursor();
}

void TWinHost::ApplyCursor() {
  // WM_SETCURSOR keeps the cursor so over our windows once the mouse moves; this takes
  // effect without waiting for a move.
  POINT P{};
  GetCursorPos(&P);
  const HWND Under = WindowFromPoint(P);
  if (Under && (Under == FWindow || MirrorOf(Under)))
    SetCursor(FCursorHidden ? nullptr : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

void TWinHost::SetTopmost(bool Topmost) {
  if (!FWindow) return;
  SetWindowPos(FWindow, Topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinHost::SetSceneFit(bool Stretch, bool Proportional) {
  FFit = TSceneFit{true, Stretch, Proportional};
  for (TMirror& M : FMirrors) M.View.FrameW = -1;
}

void TWinHost::DrawBitmap(const TBitmap32& Bitmap, int32_t X, int32_t Y) {
  if (!FDc || Bitmap.Empty()) return;
  DrawMirrors(Bitmap, nullptr, 0);
  const TRect Visible{std::max(0, -X), std::max(0, -Y), std::min(Bitmap.Width(), ClientWidth() - X),
                      std::min(Bitmap.Height(), ClientHeight() - Y)};
  if (Visible.Right > Visible.Left && Visible.Bottom > Visible.Top)
    BlitPart(FDc, Bitmap.Bits(), Bitmap.Width(), Bitmap.Height(), Visible, X + Visible.Left, Y + Visible.Top);
  FLastBits = Bitmap.Bits();
  FLastX = X;
  FLastY = Y;
  FLastW = Bitmap.Width();
  FLastH = Bitmap.Height();
  FSendWhole = false;
  FramePresented();
}

void TWinHost::DrawBitmapParts(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) {
  // Only a window that still shows this bitmap's previous draw can take parts of it.
  if (!FDc || FSendWhole || FLastBits != Bitmap.Bits() || FLastX != X || FLastY != Y || FLastW != Bitmap.Width() ||
      FLastH != Bitmap.Height()) {
    DrawBitmap(Bitmap, X, Y);
    return;
  }
  // The visible part of the bitmap, in its own coordinates.
  const int32_t VX0 = std::max(0, -X), VY0 = std::max(0, -Y);
  const int32_t VX1 = std::min(Bitmap.Width(), ClientWidth() - X), VY1 = std::min(Bitmap.Height(), ClientHeight() - Y);
  // Each GDI call costs far more than the pixels it copies (a demo frame lists over a
  // thousand parts), so the parts go out as bands.
  PresentedCover(Parts, Count, TRect{VX0, VY0, VX1, VY1}, FCover);
  for (const TRect& Part : FCover)
    BlitPart(FDc, Bitmap.Bits(), Bitmap.Width(), Bitmap.Height(), Part, X + Part.Left, Y + Part.Top);
  DrawMirrors(Bitmap, Parts, Count);
  FramePresented();
}

void TWinHost::DrawMirrors(const TBitmap32& Frame, const TRect* Parts, size_t Count) {
  if (!FFit.Known) return;
  for (TMirror& M : FMirrors) {
    const int32_t W = M.View.Monitor.Width(), H = M.View.Monitor.Height();
    if (!M.Dc || W <= 0 || H <= 0 || !M.View.TakesFrame()) continue;
    if (M.View.Refit(Frame, FFit, W, H)) M.Pixels.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
    // The black around the frame goes out once, with the first whole frame.
    if (M.View.Draw(Frame, Parts, Count, M.Pixels.data(), static_cast<size_t>(W), FChanged)) {
      BlitPart(M.Dc, M.Pixels.data(), W, H, TRect{0, 0, W, H}, 0, 0);
      continue;
    }
    for (const TRect& R : FChanged) BlitPart(M.Dc, M.Pixels.data(), W, H, R, R.Left, R.Top);
  }
}

TWinHost::TMirror* TWinHost::MirrorOf(HWND Window) {
  for (TMirror& M : FMirrors)
    if (M.Window == Window) return &M;
  return nullptr;
}

void TWinHost::DestroyMirrors() {
  for (TMirror& M : FMirrors) {
    if (M.Dc) ReleaseDC(M.Window, M.Dc);
    if (M.Window) DestroyWindow(M.Window);
  }
  FMirrors.clear();
}

void TWinHost::RebuildMirrors() {
  DestroyMirrors();
  if (!FWindow || !FFullScreen || !FShown || Closed()) return;
  wchar_t Caption[256] = {};
  GetWindowTextW(FWindow, Caption, 256);
  OpenMirrorWindows(FMonitors, [&](size_t Index) {
    const TRect& Mon = FMonitors[Index];
    // Owned by the saver window: no task-bar button, and it never takes the keyboard.
    const HWND Window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, HostClassName, Caption,
                                        WS_POPUP, Mon.Left, Mon.Top, Mon.Width(), Mon.Height(), FWindow, nullptr,
                                        GetModuleHandleW(nullptr), this);
    if (!Window) return false;
    TMirror M;
    M.Window = Window;
    M.Dc = GetDC(Window);
    M.View.Monitor = Mon;
    FMirrors.push_back(std::move(M));
    ShowWindow(Window, SW_SHOWNOACTIVATE);
    return true;
  });
}

void TWinHost::Show() {
  // A close served while the scene loaded took the windows down for good.
  if (!FWindow || Closed()) return;
  ShowWindow(FWindow, SW_SHOW);
  FShown = true;
  RebuildMirrors();
  SetForegroundWindow(FWindow);
  SetFocus(FWindow);
  // The cursor was hidden while the window was not yet under it.
  ApplyCursor();
  FSendWhole = true;
}

void TWinHost::ShowBlackAtOnce() {
  if (!FWindow || !FFullScreen || FShown || Closed()) return;
  const TRect Screen = Primary();
  SetBounds(0, 0, Screen.Width(), Screen.Height());
  ShowCursor(false);
  Show();
  // Painted black now rather than at the first pump.
  UpdateWindow(FWindow);
}

void TWinHost::HideAll() {
  for (TMirror& M : FMirrors) ShowWindow(M.Window, SW_HIDE);
  if (FWindow) ShowWindow(FWindow, SW_HIDE);
}

void TWinHost::UpdateSeen() {
  SetSeen(FWindow && IsWindowVisible(FWindow) && !IsIconic(FWindow) && FDisplayOn && !FSessionLocked);
}

void TWinHost::SeenChanged(bool) {
  // The whole frame goes out again once the window can be seen.
  FSendWhole = true;
  for (TMirror& M : FMirrors) M.View.SendWhole = true;
}

bool TWinHost::PumpMessages() {
  bool Any = false;
  MSG Message;
  while (!Closed() && PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
    Any = true;
    if (Message.message == WM_QUIT) {
      // Nobody here posts it: somebody wants the program ended.
      RequestClose();
      break;
    }
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
  return Any;
}

void TWinHost::FormClosed() {
  if (OnClosed) OnClosed();
  // The screen comes back at once; the scene folder is removed after the loop.
  HideAll();
}

bool TWinHost::WaitForMessage() {
  // Nothing to draw: sleep until a message arrives (or, now and then, look again); the loop
  // then dispatches it.
  MsgWaitForMultipleObjectsEx(0, nullptr, SeenPollMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  return false;
}

void TWinHost::LoopEnded() {
  if (FWindow && FSizeMoving) KillTimer(FWindow, SizeMoveTimer);
  HideAll();
}

void TWinHost::ShowMessage(const std::string& Text) {
  std::fprintf(stderr, "quillmere: %s\n", Text.c_str());
  const std::wstring Wide = Utf8ToWide(Text);
  MessageBoxW(FWindow, Wide.c_str(), L"Quillmere", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

intptr_t TWinHost::HandleMessage(HWND Window, uint32_t Message, uintptr_t WParam, intptr_t LParam) {
  TMirror* Mirror = Window == FWindow ? nullptr : MirrorOf(Window);
  // A window still being created is neither the saver window nor a mirror yet.
  if (Window != FWindow && !Mirror) return DefWindowProcW(Window, Message, WParam, LParam);
  TFormEvents* const Events = Form();
  switch (Message) {
    case WM_SETCURSOR:
      if (FCursorHidden && LOWORD(LParam) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_PAINT: {
      // The window has no picture of its own to paint: the background is black, and the next
      // frame goes out whole.
      PAINTSTRUCT Paint;
      BeginPaint(Window, &Paint);
      EndPaint(Window, &Paint);
      if (Mirror) Mirror->View.SendWhole = true;
      else FSendWhole = true;
      return 0;
    }
    case WM_SIZE:
      if (Mirror) {
        Mirror->View.FrameW = -1;
      } else {
        FSendWhole = true;
        if (WParam != SIZE_MINIMIZED && Events) Events->FormResize();
      }
      return 0;
    case WM_MOUSEMOVE:
      if (Events) {
        POINT P{static_cast<short>(LOWORD(LParam)), static_cast<short>(HIWORD(LParam))};
        // In the saver window's coordinates, so that a move across monitors counts as one.
        if (Mirror) MapWindowPoints(Window, FWindow, &P, 1);
        Events->FormMouseMove(P.x, P.y);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (Events) Events->FormMouseDown();
      return 0;
    case WM_XBUTTONDOWN:
      if (Events) Events->FormMouseDown();
      return TRUE;
    case WM_KEYDOWN:
      if (Events) Events->FormKeyDown();
      return 0;
    case WM_SYSKEYDOWN:
      if (Events) Events->FormKeyDown();
      // The player's frame keeps its system keys (Alt+F4, Alt+Space).
      if (FFullScreen) return 0;
      break;
    case WM_SYSCHAR:
      // No menu to open in full screen: without this Windows beeps at Alt+letter.
      if (FFullScreen) return 0;
      break;
    case WM_CLOSE:
      // The form's close query decides; the window itself goes when the loop has ended.
      RequestClose();
      return 0;
    case WM_SYSCOMMAND: {
      const WPARAM Command = WParam & 0xFFF0;
      // The saver is what runs when the system would start one or power the display down.
      if (FFullScreen && !Closed() && (Command == SC_SCREENSAVE || Command == SC_MONITORPOWER)) return 0;
      break;
    }
    case WM_ENTERSIZEMOVE:
      // The system runs a loop of its own until the move or resize ends; a timer keeps the
      // frames coming meanwhile.
      FSizeMoving = true;
      SetTimer(FWindow, SizeMoveTimer, SizeMoveTimerMs, nullptr);
      break;
    case WM_EXITSIZEMOVE:
      FSizeMoving = false;
      KillTimer(FWindow, SizeMoveTimer);
      break;
    case WM_TIMER:
      if (!Mirror && WParam == SizeMoveTimer) {
        if (FSizeMoving) IdleNow();
        return 0;
      }
      break;
    case WM_DISPLAYCHANGE:
      if (!Mirror) {
        ReadMonitors();
        // Full screen keeps covering the primary monitor, whatever size it has now; the
        // scene keeps the size it was fitted to and is centred by the form.
        if (FFullScreen && FShown && !Closed()) {
          const TRect P = Primary();
          SetWindowPos(FWindow, nullptr, P.Left, P.Top, P.Width(), P.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        }
        RebuildMirrors();
        FSendWhole = true;
      }
      break;
    case WM_POWERBROADCAST:
      if (WParam == PBT_POWERSETTINGCHANGE) {
        const auto* Setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(LParam);
        if (Setting && IsEqualGUID(Setting->PowerSetting, DisplayStateGuid) && Setting->DataLength >= sizeof(DWORD))
          FDisplayOn = *reinterpret_cast<const DWORD*>(Setting->Data) != 0;
        return TRUE;
      }
      break;
    case WM_WTSSESSION_CHANGE:
      if (WParam == WTS_SESSION_LOCK) FSessionLocked = true;
      else if (WParam == WTS_SESSION_UNLOCK) FSessionLocked = false;
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (WParam && !Mirror) {
        RequestClose();
        if (OnSessionEnd) OnSessionEnd();
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

}  // namespace qm
