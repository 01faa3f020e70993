// qm_dialog_driver: opens the configuration dialog on a program file that carries a scene,
// without the rest of the program's start-up, for the end-to-end test of the dialog.
//
//   qm_dialog_driver [--owner] PROGRAM
//       Runs the dialog for PROGRAM (its scene, and its settings file PROGRAM's name + .ini).
//       --owner first opens a window titled "Dialog owner" and hands it to the dialog as its
//       owner, as the host's /c:HWND would; the window's handle is printed in decimal.
//       Exits with the dialog's exit code.
//   qm_dialog_driver --invalidate-preview LEFT TOP RIGHT BOTTOM
//       Asks the open dialog (of any process) to repaint that part of its preview, in the
//       preview's pixels, as a window moved away from it would, and returns once the dialog
//       has painted it. Exits 1 when there is no dialog or it does not paint within 20 s.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/uConfigDialogIds.h"
#include "platform/win32/uConfigDialogWin.h"
#include "platform/win32/uWinMain.h"

#include <windows.h>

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

}  // namespace

int main() {
  const std::vector<std::string> Args = qm::CommandLineArgs();
  if (Args.size() == 5 && Args[0] == "--invalidate-preview") return InvalidatePreview(Args);
  const bool WithOwner = Args.size() == 2 && Args[0] == "--owner";
  if (Args.size() != 1 && !WithOwner) {
    std::fputs("usage: qm_dialog_driver [--owner] PROGRAM | --invalidate-preview LEFT TOP RIGHT BOTTOM\n", stderr);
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
