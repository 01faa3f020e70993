/*
 * Puts a still picture of the scene into the host's preview window. A child window of a registered
 * class covers the parent's client area and paints the picture scaled to fit on each WM_PAINT.
 * WaitUntilVisible first polls the parent, pumping this thread's messages, until the parent shows,
 * goes or the timeout passes. DrawPicture then creates the child once, handing this object over as
 * the creation parameter so that the window procedure can reach it. Run pumps messages until the
 * child is destroyed, and a timer destroys the child once the parent has gone or else keeps it at
 * the parent's size.
 */
#include "platform/win32/uWinPreview.h"

#include <cstdio>

#include "platform/win32/uGdiBlit.h"

#include <windows.h>

namespace qm {

namespace {

constexpr wchar_t PreviewClassName[] = L"QuillmerePreview";
constexpr UINT_PTR ParentTimer = 1;

HWND ToWindow(int64_t Window) { return reinterpret_cast<HWND>(static_cast<intptr_t>(Window)); }

LRESULT CALLBACK PreviewWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  // The object passed to CreateWindowExW is kept in the window's user data; any message that
  // arrives before this one finds none and goes to the default procedure.
  if (Message == WM_NCCREATE) {
    const auto* Create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
  }
  auto* Preview = reinterpret_cast<TWinPreview*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
  // The pointer was read first, so WM_NCDESTROY itself still reaches the object; nothing after it
  // can.
  if (Message == WM_NCDESTROY) SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
  if (!Preview) return DefWindowProcW(Window, Message, WParam, LParam);
  return Preview->HandleMessage(Window, Message, WParam, LParam);
}

bool RegisterPreviewClass() {
  // The static initializer registers the class once per process; a class that is already
  // registered counts as success.
  static const bool Registered = [] {
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    Class.lpfnWndProc = PreviewWindowProc;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    Class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    Class.lpszClassName = PreviewClassName;
    return RegisterClassExW(&Class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return Registered;
}

void DispatchWaiting() {
  MSG Message;
  while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
}

}  // namespace

TWinPreview::~TWinPreview() {
  if (FChild) DestroyWindow(FChild);
}

bool TWinPreview::WaitUntilVisible(int64_t Window) {
  const HWND Parent = ToWindow(Window);
  // The host shows its window in its own time; our own messages keep flowing meanwhile, and
  // a window that never appears must not keep us forever.
  const DWORD Start = ::GetTickCount();
  for (;;) {
    if (!IsWindow(Parent)) return false;
    if (IsWindowVisible(Parent)) return true;
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps around.
    if (::GetTickCount() - Start > static_cast<DWORD>(VisibleTimeoutMs)) return false;
    DispatchWaiting();
    // Sleeps up to 20 ms, waking early when input arrives, so the loop neither spins nor misses
    // the parent's change for long.
    MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

bool TWinPreview::GetWindowSize(int64_t Window, int32_t& Width, int32_t& Height) {
  RECT R{};
  if (!IsWindow(ToWindow(Window)) || !GetClientRect(ToWindow(Window), &R)) return false;
  Width = R.right - R.left;
  Height = R.bottom - R.top;
  return true;
}

void TWinPreview::DrawPicture(int64_t Window, const TBitmap32& Picture) {
  // The child is made only once: a later call while it exists, an empty picture or a failed
  // registration draws nothing.
  if (Picture.Empty() || FChild || !RegisterPreviewClass()) return;
  FParent = ToWindow(Window);
  // Kept in FPicture because every later WM_PAINT draws from it.
  FPicture = Picture;
  RECT R{};
  if (!GetClientRect(FParent, &R)) return;
  FChild = CreateWindowExW(0, PreviewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, R.right - R.left,
                           R.bottom - R.top, FParent, nullptr, GetModuleHandleW(nullptr), this);
  if (!FChild) {
    std::fprintf(stderr, "quillmere: cannot open the preview window (error %lu)\n", GetLastError());
    return;
  }
  UpdateWindow(FChild);
}

void TWinPreview::FitToParent() {
  RECT Parent{}, Child{};
  if (!GetClientRect(FParent, &Parent) || !GetClientRect(FChild, &Child)) return;
  // Moving only on a size change keeps the 250 ms timer from repainting the picture on every tick.
  if (Parent.right != Child.right || Parent.bottom != Child.bottom)
    MoveWindow(FChild, 0, 0, Parent.right, Parent.bottom, TRUE);
}

void TWinPreview::Run() {
  if (!FChild) return;
  // A parent in another process takes its children along when it goes, but not always at once.
  SetTimer(FChild, ParentTimer, ParentCheckMs, nullptr);
  MSG Message;
  // Ends when WM_DESTROY clears FChild and posts the quit message, or when GetMessageW fails.
  while (FChild && GetMessageW(&Message, nullptr, 0, 0) > 0) {
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
}

intptr_t TWinPreview::HandleMessage(HWND Window, uint32_t Message, uintptr_t WParam, intptr_t LParam) {
  switch (Message) {
    // Claiming the background as erased skips the black brush fill that would otherwise show
    // before the picture is painted.
    case WM_ERASEBKGND:
      // The picture covers all of it.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT Paint;
      const HDC Dc = BeginPaint(Window, &Paint);
      RECT R{};
      GetClientRect(Window, &R);
      BlitScaled(Dc, FPicture, 0, 0, R.right, R.bottom);
      EndPaint(Window, &Paint);
      return 0;
    }
    case WM_TIMER:
      if (WParam == ParentTimer) {
        // Destroying the child here leads to WM_DESTROY, which ends Run's loop.
        if (!IsWindow(FParent)) DestroyWindow(Window);
        else FitToParent();
        return 0;
      }
      break;
    case WM_DESTROY:
      KillTimer(Window, ParentTimer);
      FChild = nullptr;
      // Ends Run's loop, even when another window of this thread is still there.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

}  // namespace qm
