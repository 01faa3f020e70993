// qm_dialog_driver: opens the configuration dialog on a program file that carries a scene,
// without the rest of the program's start-up, for the end-to-end test of the dialog.
//
//   qm_dialog_driver [--owner] PROGRAM
//       Runs the dialog for PROGRAM (its scene, and its settings file PROGRAM's name + .ini).
//       --owner first opens a window titled "Dialog owner" and hands it to the dialog as its
//       owner, as the host's /c:HWND would; the window's handle is printed in decimal.
//       Exits with the dialog's exit code.
//   qm_dialog_driver --fit PROGRAM
//       Opens the dialog for PROGRAM and measures every caption (check boxes, buttons and
//       labels, not the scene's title and description) in the control's own font: the
//       control must hold what it needs for its text (a check box: its box, the gap and the
//       text; a button: its ideal size where it gives one; a label: the text) plus a tenth of
//       the text's width to spare, so that a font a little wider than this one still fits. Prints one line per control, cancels the
//       dialog and exits 0 when all fit, 1 when one does not.
//   qm_dialog_driver --desc PROGRAM
//       Opens the dialog for PROGRAM and reports how the scene's description is laid out:
//       "width W" and "visible N" (the text's width in pixels and the lines the box shows),
//       "scrollbar yes|no", then "line WIDTH: TEXT" for each line. Exits 0 when the lines hold
//       the description's words in order with none broken, each line fits the width, and the
//       box has a scroll bar exactly when it has more lines than it shows; 1 otherwise.
//   qm_dialog_driver --invalidate-preview LEFT TOP RIGHT BOTTOM
//       Asks the open dialog (of any process) to repaint that part of its preview, in the
//       preview's pixels, as a window moved away from it would, and returns once the dialog
//       has painted it. Exits 1 when there is no dialog or it does not paint within 20 s.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/uConfigDialogIds.h"
#include "platform/win32/uConfigDialogWin.h"
#include "platform/win32/uWinMain.h"
#include "platform/win32/uWinText.h"

#include <windows.h>
#include <commctrl.h>

namespace {

HWND OpenOwner() {
  WNDCLASSW Class{};
  Class.lpfnWndProc = DefWindowProcW;
  Class.hInstance = GetModuleHandleW(nullptr);
  Class.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  Class.lpszClassName = L"QmDialogOwner";
  RegisterClassW(&Class);
  HWND Owner = CreateWindowExW(0, L"QmDialogOwner", L"Dialog owner", WS_OVERLAPPEDWINDOW, 20, 20, 300, 200, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  if (Owner) ShowWindow(Owner, SW_SHOWNOACTIVATE);
  return Owner;
}

int InvalidatePreview(const std::vector<std::string>& Args) {
  HWND Dialog = FindWindowW(L"#32770", L"Configuration");
  HWND Panel = Dialog ? GetDlgItem(Dialog, IDC_QM_PANEL1) : nullptr;
  HWND Preview = Panel ? GetDlgItem(Panel, IDC_QM_PREVIEW) : nullptr;
  if (!Preview) {
    std::fputs("qm_dialog_driver: no configuration dialog with a preview\n", stderr);
    return 1;
  }
  const RECT Part{std::atoi(Args[1].c_str()), std::atoi(Args[2].c_str()), std::atoi(Args[3].c_str()),
                  std::atoi(Args[4].c_str())};
  InvalidateRect(Preview, &Part, FALSE);
  // The part is painted once the preview has no region left to update (BeginPaint empties it)
  // and the dialog's thread has come back for its next message (the paint handler returned).
  for (int Tries = 0; Tries < 200; ++Tries) {
    if (!GetUpdateRect(Preview, nullptr, FALSE)) {
      DWORD_PTR Ignored = 0;
      if (SendMessageTimeoutW(Dialog, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &Ignored)) return 0;
      break;
    }
    Sleep(100);
  }
  std::fputs("qm_dialog_driver: the dialog did not repaint its preview\n", stderr);
  return 1;
}

struct TCaption {
  int Parent, Id;
  bool Button;  // a push button or check box, whose ideal size the control may know
  bool Box;     // a check box: its box stands before the text
};

// The screen's device context, for its resolution.
HDC Dc0() {
  static const HDC Screen = GetDC(nullptr);
  return Screen;
}

// Measures the open dialog's captions from a thread of the dialog's own process (the
// controls' fonts are this process's objects); 0 when all fit.
int MeasureCaptions(HWND Dialog) {
  const TCaption Captions[] = {
      {IDC_QM_PANEL3, IDC_QM_STRETCH, true, true},      {IDC_QM_PANEL3, IDC_QM_AUTOPREVIEW, true, true},
      {IDC_QM_PANEL3, IDC_QM_SOUND, true, true},        {IDC_QM_PANEL3, IDC_QM_PROPORTIONAL, true, true},
      {IDC_QM_PANEL3, IDC_QM_MUSIC, true, true},        {IDC_QM_PANEL3, IDC_QM_SPEEDLABEL, false, false},
      {IDC_QM_PANEL3, IDC_QM_RESET, false, false},      {0, IDC_QM_OK, true, false},
      {0, IDC_QM_CANCEL, true, false},
  };
  std::printf("dpi %d\n", GetDeviceCaps(Dc0(), LOGPIXELSX));
  int Failed = 0;
  for (const TCaption& C : Captions) {
    const HWND Parent = C.Parent ? GetDlgItem(Dialog, C.Parent) : Dialog;
    const HWND Control = Parent ? GetDlgItem(Parent, C.Id) : nullptr;
    if (!Control) {
      std::printf("control %d: missing\n", C.Id);
      ++Failed;
      continue;
    }
    wchar_t Text[64] = {};
    const int Length = GetWindowTextW(Control, Text, 64);
    SIZE Extent{};
    const HDC Dc = GetDC(Control);
    const HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HFONT>(SendMessageW(Control, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(Dc, Text, Length, &Extent);
    SelectObject(Dc, Old);
    ReleaseDC(Control, Dc);
    long Needed = Extent.cx;
    if (C.Box) {
      // The box (13 pixels at 96 dpi) and the gap before the text (4), at the dialog's dpi.
      const int Dpi = GetDeviceCaps(Dc0(), LOGPIXELSX);
      Needed += MulDiv(13 + 4, Dpi, 96);
    }
    SIZE Ideal{};
    if (C.Button && SendMessageW(Control, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&Ideal)) && Ideal.cx > Needed)
      Needed = Ideal.cx;
    Needed += (Extent.cx + 9) / 10;
    RECT Box{};
    GetClientRect(Control, &Box);
    const bool Fits = Box.right >= Needed;
    std::printf("%-14s width %3ld, text %3ld, needs %3ld: %s\n", qm::WideToUtf8(std::wstring(Text, Length)).c_str(),
                Box.right, Extent.cx, Needed, Fits ? "fits" : "CUT");
    if (!Fits) ++Failed;
  }
  std::fflush(stdout);
  return Failed ? 1 : 0;
}

std::vector<std::wstring> Words(const std::wstring& Text) {
  std::vector<std::wstring> Out;
  std::wstring Word;
  for (wchar_t C : Text + L" ") {
    if (C == L' ' || C == L'\r' || C == L'\n' || C == L'\t') {
      if (!Word.empty()) Out.push_back(Word);
      Word.clear();
    } else {
      Word += C;
    }
  }
  return Out;
}

// Reads the open dialog's description back from its box, line by line; 0 when it is laid out
// whole (see --desc).
int ReportDescription(HWND Dialog) {
  HWND Panel = GetDlgItem(Dialog, IDC_QM_PANEL1);
  HWND Box = Panel ? GetDlgItem(Panel, IDC_QM_DESC) : nullptr;
  if (!Box) {
    std::puts("no description box");
    return 1;
  }
  const int Length = GetWindowTextLengthW(Box);
  std::wstring Text(static_cast<size_t>(Length) + 1, L'\0');
  Text.resize(static_cast<size_t>(GetWindowTextW(Box, Text.data(), Length + 1)));
  RECT Format{};
  SendMessageW(Box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
  const HDC Dc = GetDC(Box);
  const HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HFONT>(SendMessageW(Box, WM_GETFONT, 0, 0)));
  TEXTMETRICW Metrics{};
  GetTextMetricsW(Dc, &Metrics);
  const int Width = Format.right - Format.left;
  const int Visible = Metrics.tmHeight > 0 ? (Format.bottom - Format.top) / Metrics.tmHeight : 0;
  const bool ScrollBar = (GetWindowLongPtrW(Box, GWL_STYLE) & WS_VSCROLL) != 0;
  const int Lines = static_cast<int>(SendMessageW(Box, EM_GETLINECOUNT, 0, 0));
  std::printf("width %d\nvisible %d\nscrollbar %s\n", Width, Visible, ScrollBar ? "yes" : "no");
  int Failed = 0;
  std::wstring Shown;
  for (int I = 0; I < Lines; ++I) {
    const int Start = static_cast<int>(SendMessageW(Box, EM_LINEINDEX, static_cast<WPARAM>(I), 0));
    const int Count = static_cast<int>(SendMessageW(Box, EM_LINELENGTH, static_cast<WPARAM>(Start), 0));
    std::wstring Line = Text.substr(static_cast<size_t>(Start), static_cast<size_t>(Count));
    Shown += Line + L"\n";
    while (!Line.empty() && Line.back() == L' ') Line.pop_back();
    SIZE Extent{};
    GetTextExtentPoint32W(Dc, Line.c_str(), static_cast<int>(Line.size()), &Extent);
    const bool Fits = Extent.cx <= Width;
    std::printf("line %3ld: %s%s\n", Extent.cx, qm::WideToUtf8(Line).c_str(), Fits ? "" : "   <- wider than the box");
    if (!Fits) ++Failed;
  }
  SelectObject(Dc, Old);
  ReleaseDC(Box, Dc);
  if (Words(Shown) != Words(Text)) {
    std::puts("the lines do not hold the description's words in order, each whole");
    ++Failed;
  }
  if (ScrollBar != (Lines > Visible)) {
    std::printf("%d lines in a box of %d %s a scroll bar\n", Lines, Visible, ScrollBar ? "with" : "without");
    ++Failed;
  }
  std::fflush(stdout);
  return Failed ? 1 : 0;
}

}  // namespace

int main() {
  const std::vector<std::string> Args = qm::CommandLineArgs();
  if (Args.size() == 5 && Args[0] == "--invalidate-preview") return InvalidatePreview(Args);
  if (Args.size() == 2 && (Args[0] == "--fit" || Args[0] == "--desc")) {
    const bool Fit = Args[0] == "--fit";
    int Result = 1;
    std::thread Measure([&] {
      HWND Dialog = nullptr;
      for (int Tries = 0; Tries < 600 && !Dialog; ++Tries) {
        Dialog = FindWindowW(L"#32770", L"Configuration");
        DWORD Process = 0;
        if (Dialog) GetWindowThreadProcessId(Dialog, &Process);
        if (Process != GetCurrentProcessId() || !IsWindowVisible(Dialog)) {
          Dialog = nullptr;
          Sleep(100);
        }
      }
      if (!Dialog) {
        std::puts("no dialog");
        return;
      }
      if (Fit) {
        Result = MeasureCaptions(Dialog);
      } else {
        // The form fills the description in once the dialog is on the screen.
        HWND Box = GetDlgItem(GetDlgItem(Dialog, IDC_QM_PANEL1), IDC_QM_DESC);
        wchar_t First[16] = {};
        for (int Tries = 0; Tries < 200; ++Tries) {
          Box = GetDlgItem(GetDlgItem(Dialog, IDC_QM_PANEL1), IDC_QM_DESC);
          if (Box && GetWindowTextW(Box, First, 16) && std::wstring(First) != L"Description") break;
          Sleep(100);
        }
        // A message of the dialog's thread answered: what it was doing with the box is done.
        DWORD_PTR Ignored = 0;
        SendMessageTimeoutW(Dialog, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &Ignored);
        Result = ReportDescription(Dialog);
      }
      PostMessageW(Dialog, WM_COMMAND, MAKEWPARAM(IDC_QM_CANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(Dialog, IDC_QM_CANCEL)));
    });
    qm::RunConfigDialogWin(Args[1], nullptr);
    Measure.join();
    return Result;
  }
  const bool WithOwner = Args.size() == 2 && Args[0] == "--owner";
  if (Args.size() != 1 && !WithOwner) {
    std::fputs("usage: qm_dialog_driver [--owner] PROGRAM | --fit PROGRAM | --desc PROGRAM | --invalidate-preview LEFT TOP "
               "RIGHT BOTTOM\n",
               stderr);
    return 2;
  }
  HWND Owner = nullptr;
  if (WithOwner) {
    Owner = OpenOwner();
    if (!Owner) return 2;
    std::printf("owner %lld\n", static_cast<long long>(reinterpret_cast<intptr_t>(Owner)));
    std::fflush(stdout);
  }
  const int Code = qm::RunConfigDialogWin(Args.back(), Owner);
  if (Owner) DestroyWindow(Owner);
  return Code;
}
