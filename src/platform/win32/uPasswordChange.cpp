/*
 * Loads the given library, looks up its PwdChangePasswordA entry and, when the handle argument
 * parses, calls it for the screen saver provider with that window as parent, freeing the library
 * again before reporting how far it got.
 */
#include "platform/win32/uPasswordChange.h"

#include <optional>

#include "app/StandAloneScr.h"

#include <windows.h>

namespace qm {

namespace {

using TPwdChangePassword = DWORD(WINAPI*)(LPCSTR Provider, HWND Parent, DWORD Reserved1, DWORD Reserved2);

}  // namespace

TPasswordChange ChangeSaverPassword(const std::wstring& LibraryPath, const std::string& HandleArg) {
  HMODULE Library = LoadLibraryW(LibraryPath.c_str());
  if (!Library) return TPasswordChange::NoLibrary;
  // NoEntry stands unless the entry is found, so a library without it reports that.
  TPasswordChange Result = TPasswordChange::NoEntry;
  // GetProcAddress hands out a generic pointer; the entry's real type is known.
  const auto Entry = reinterpret_cast<TPwdChangePassword>(reinterpret_cast<void*>(GetProcAddress(Library, "PwdChangePasswordA")));
  if (Entry) {
    const std::optional<int64_t> Parent = ParseWindowHandle(HandleArg);
    if (!Parent) {
      Result = TPasswordChange::InvalidHandle;
    } else {
      // The entry's return value is ignored, so Called only means the entry was invoked.
      Entry("SCRSAVE", reinterpret_cast<HWND>(static_cast<intptr_t>(*Parent)), 0, 0);
      Result = TPasswordChange::Called;
    }
  }
  FreeLibrary(Library);
  return Result;
}

}  // namespace qm
