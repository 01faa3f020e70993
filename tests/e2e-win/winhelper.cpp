// qm_winhelper: what the Windows end-to-end tests need that no outside tool gives them.
//
//   qm_winhelper preview-host LEFT TOP WIDTH HEIGHT SHOW_MS CLOSE_MS PROGRAM
//       Opens a borderless host window at LEFT,TOP with a WIDTH x HEIGHT client area, hidden
//       until SHOW_MS and destroyed at CLOSE_MS, and runs PROGRAM's preview (/p) into it in
//       this process (a child window that another process creates in ours draws nothing
//       under Wine). Prints whether a preview window existed before the host was shown, and
//       the preview's exit code once it has ended.
//   qm_winhelper resources PROGRAM
//       Prints what the system reads from a saver file: string 1, the icon group 1, the
//       version and its texts, and the manifest, one "name: value" a line.
//   qm_winhelper placement TITLE
//       Prints the work area, and the outer and client rectangles of the visible top-level
//       window captioned TITLE, in screen coordinates: "work L T R B", "window L T R B",
//       "client L T R B"; status 1 when there is no such window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/uWinMain.h"
#include "platform/win32/uWinText.h"

#include <windows.h>

namespace {

constexpr UINT_PTR ShowTimer = 1;
constexpr UINT_PTR CloseTimer = 2;

LRESULT CALLBACK HostProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_TIMER && WParam == ShowTimer) {
    KillTimer(Window, ShowTimer);
    const bool Early = FindWindowExW(Window, nullptr, L"QuillmerePreview", nullptr) != nullptr;
    std::printf("preview window before the host was shown: %s\n", Early ? "yes" : "no");
    std::fflush(stdout);
    ShowWindow(Window, SW_SHOWNOACTIVATE);
    return 0;
  }
  if (Message == WM_TIMER && WParam == CloseTimer) {
    KillTimer(Window, CloseTimer);
    DestroyWindow(Window);
    return 0;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

int PreviewHost(int Left, int Top, int Width, int Height, UINT ShowMs, UINT CloseMs, const std::string& Program) {
  WNDCLASSW Class{};
  Class.lpfnWndProc = HostProc;
  Class.hInstance = GetModuleHandleW(nullptr);
  // A colour no scene has, so that a preview that draws nothing shows.
  Class.hbrBackground = CreateSolidBrush(RGB(0, 255, 0));
  Class.lpszClassName = L"QmPreviewHost";
  RegisterClassW(&Class);
  const HWND Host = CreateWindowExW(WS_EX_TOPMOST, L"QmPreviewHost", L"Quillmere preview host", WS_POPUP | WS_CLIPCHILDREN, Left, Top,
                                    Width, Height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!Host) return 2;
  if (ShowMs == 0) {
    std::printf("preview window before the host was shown: no\n");
    ShowWindow(Host, SW_SHOWNOACTIVATE);
  } else {
    SetTimer(Host, ShowTimer, ShowMs, nullptr);
  }
  SetTimer(Host, CloseTimer, CloseMs, nullptr);
  const int Code = qm::RunQuillmere({"/p", std::to_string(reinterpret_cast<intptr_t>(Host))}, Program);
  std::printf("preview exit %d; host window %s\n", Code, IsWindow(Host) ? "still there" : "gone");
  std::fflush(stdout);
  return 0;
}

BOOL CALLBACK FirstIcon(HMODULE, LPCWSTR, LPWSTR Name, LONG_PTR Data) {
  *reinterpret_cast<std::wstring*>(Data) =
      IS_INTRESOURCE(Name) ? std::to_wstring(reinterpret_cast<uintptr_t>(Name)) : std::wstring(Name);
  return FALSE;
}

int Resources(const std::string& Program) {
  const std::wstring Path = qm::Utf8ToWide(Program);
  const HMODULE Module = LoadLibraryExW(Path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!Module) {
    std::printf("error: cannot open %s (%lu)\n", Program.c_str(), GetLastError());
    return 1;
  }
  wchar_t Text[256] = {};
  const int Length = LoadStringW(Module, 1, Text, 256);
  std::printf("string1: %s\n", Length > 0 ? qm::WideToUtf8(std::wstring(Text, static_cast<size_t>(Length))).c_str() : "");

  std::wstring Icon;
  EnumResourceNamesW(Module, reinterpret_cast<LPCWSTR>(RT_GROUP_ICON), FirstIcon, reinterpret_cast<LONG_PTR>(&Icon));
  std::printf("first_icon_group: %s\n", qm::WideToUtf8(Icon).c_str());
  // The sizes the icon group offers.
  if (HRSRC Group = FindResourceW(Module, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON))) {
    const auto* Bytes = static_cast<const BYTE*>(LockResource(LoadResource(Module, Group)));
    const WORD Count = Bytes ? *reinterpret_cast<const WORD*>(Bytes + 4) : 0;
    std::string Sizes;
    for (WORD I = 0; I < Count; ++I) {
      const BYTE W = Bytes[6 + I * 14];
      Sizes += (Sizes.empty() ? "" : " ") + std::to_string(W == 0 ? 256 : W);
    }
    std::printf("icon_sizes: %s\n", Sizes.c_str());
  }

  if (HRSRC Manifest = FindResourceW(Module, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_MANIFEST))) {
    const char* Bytes = static_cast<const char*>(LockResource(LoadResource(Module, Manifest)));
    std::string Xml(Bytes, SizeofResource(Module, Manifest));
    for (char& C : Xml)
      if (C == '\n' || C == '\r') C = ' ';
    std::printf("manifest: %s\n", Xml.c_str());
  } else {
    std::printf("manifest: \n");
  }
  FreeLibrary(Module);

  DWORD Ignored = 0;
  const DWORD Size = GetFileVersionInfoSizeW(Path.c_str(), &Ignored);
  std::vector<BYTE> Info(Size);
  VS_FIXEDFILEINFO* Fixed = nullptr;
  UINT FixedSize = 0;
  if (Size && GetFileVersionInfoW(Path.c_str(), 0, Size, Info.data()) &&
      VerQueryValueW(Info.data(), L"\\", reinterpret_cast<void**>(&Fixed), &FixedSize) && Fixed) {
    std::printf("file_version: %u.%u.%u.%u\n", unsigned(HIWORD(Fixed->dwFileVersionMS)),
                unsigned(LOWORD(Fixed->dwFileVersionMS)), unsigned(HIWORD(Fixed->dwFileVersionLS)),
                unsigned(LOWORD(Fixed->dwFileVersionLS)));
    wchar_t* Value = nullptr;
    UINT ValueSize = 0;
    // What a file's Properties show, under the names printed.
    const struct {
      const char* Name;
      const wchar_t* Key;
    } Texts[] = {{"product_version", L"ProductVersion"},
                 {"file_description", L"FileDescription"},
                 {"product_name", L"ProductName"},
                 {"original_filename", L"OriginalFilename"}};
    for (const auto& Text : Texts) {
      std::wstring Query = L"\\StringFileInfo\\040904B0\\";
      Query += Text.Key;
      if (VerQueryValueW(Info.data(), Query.c_str(), reinterpret_cast<void**>(&Value), &ValueSize) && Value)
        std::printf("%s: %s\n", Text.Name, qm::WideToUtf8(Value).c_str());
    }
  } else {
    std::printf("file_version: \n");
  }
  return 0;
}

// The visible top-level window of this session titled Title; nullptr when there is none.
HWND WindowTitled(const std::string& Title) {
  const std::wstring Wide = qm::Utf8ToWide(Title);
  for (HWND W = FindWindowExW(nullptr, nullptr, nullptr, Wide.c_str()); W;
       W = FindWindowExW(nullptr, W, nullptr, Wide.c_str()))
    if (IsWindowVisible(W)) return W;
  return nullptr;
}

// Asked of the control itself: GetWindowText across processes gives only the caption the
// system keeps, which an edit control (the dialog's description) does not keep its text in.
std::string TextOf(HWND Window) {
  wchar_t Text[1024] = {};
  DWORD_PTR Length = 0;
  if (!SendMessageTimeoutW(Window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(Text), SMTO_ABORTIFHUNG, 5000, &Length))
    Length = 0;
  return qm::WideToUtf8(std::wstring(Text, std::min<size_t>(Length, 1023)));
}

BOOL CALLBACK PrintChild(HWND Child, LPARAM) {
  if (IsWindowVisible(Child)) std::printf("%s\n", TextOf(Child).c_str());
  return TRUE;
}

// The texts a person sees in the window titled Title (its controls' captions), a line each.
int Texts(const std::string& Title) {
  const HWND Window = WindowTitled(Title);
  if (!Window) return 1;
  EnumChildWindows(Window, PrintChild, 0);
  return 0;
}

struct TButtonSearch {
  std::string Caption;
  HWND Found = nullptr;
};

BOOL CALLBACK FindButton(HWND Child, LPARAM Data) {
  auto* Search = reinterpret_cast<TButtonSearch*>(Data);
  wchar_t Class[32] = {};
  GetClassNameW(Child, Class, 32);
  std::string Caption = TextOf(Child);
  Caption.erase(std::remove(Caption.begin(), Caption.end(), '&'), Caption.end());
  if (lstrcmpiW(Class, L"Button") == 0 && Caption == Search->Caption) {
    Search->Found = Child;
    return FALSE;
  }
  return TRUE;
}

// Presses the button captioned Caption in the window titled Title, as a click would.
int Press(const std::string& Title, const std::string& Caption) {
  const HWND Window = WindowTitled(Title);
  if (!Window) return 1;
  TButtonSearch Search{Caption};
  EnumChildWindows(Window, FindButton, reinterpret_cast<LPARAM>(&Search));
  if (!Search.Found) return 1;
  PostMessageW(Window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Search.Found), BN_CLICKED),
               reinterpret_cast<LPARAM>(Search.Found));
  return 0;
}

}  // namespace

int main() {
  const std::vector<std::string> Args = qm::CommandLineArgs();
  if (Args.size() == 8 && Args[0] == "preview-host")
    return PreviewHost(std::atoi(Args[1].c_str()), std::atoi(Args[2].c_str()), std::atoi(Args[3].c_str()),
                       std::atoi(Args[4].c_str()), static_cast<UINT>(std::atoi(Args[5].c_str())),
                       static_cast<UINT>(std::atoi(Args[6].c_str())), Args[7]);
  if (Args.size() == 2 && Args[0] == "resources") return Resources(Args[1]);
  // What a program that asks for a library by its bare name gets, with the default order.
  if (Args.size() == 2 && Args[0] == "load") return LoadLibraryW(qm::Utf8ToWide(Args[1]).c_str()) ? 0 : 1;
  if (Args.size() == 2 && Args[0] == "texts") return Texts(Args[1]);
  if (Args.size() == 3 && Args[0] == "press") return Press(Args[1], Args[2]);
  if (Args.size() == 2 && Args[0] == "placement") {
    RECT Work{}, Outer{}, Client{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0);
    const HWND W = FindWindowW(nullptr, qm::Utf8ToWide(Args[1]).c_str());
    if (!W || !IsWindowVisible(W) || !GetWindowRect(W, &Outer) || !GetClientRect(W, &Client)) return 1;
    POINT Corner{0, 0};
    ClientToScreen(W, &Corner);
    std::printf("work %ld %ld %ld %ld\nwindow %ld %ld %ld %ld\nclient %ld %ld %ld %ld\n", Work.left, Work.top, Work.right,
                Work.bottom, Outer.left, Outer.top, Outer.right, Outer.bottom, Corner.x, Corner.y, Corner.x + Client.right,
                Corner.y + Client.bottom);
    return 0;
  }
  // Asks the visible window of class Args[1] to close, as its close button would.
  if (Args.size() == 2 && Args[0] == "close") {
    const std::wstring Class = qm::Utf8ToWide(Args[1]);
    for (HWND W = FindWindowExW(nullptr, nullptr, Class.c_str(), nullptr); W;
         W = FindWindowExW(nullptr, W, Class.c_str(), nullptr))
      if (IsWindowVisible(W)) return PostMessageW(W, WM_CLOSE, 0, 0) ? 0 : 1;
    return 1;
  }
  std::fputs("usage: qm_winhelper preview-host LEFT TOP WIDTH HEIGHT SHOW_MS CLOSE_MS PROGRAM | resources PROGRAM"
             " | load LIBRARY | texts TITLE | press TITLE BUTTON | placement TITLE | close CLASS\n",
             stderr);
  return 2;
}
