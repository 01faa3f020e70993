#include "platform/win32/uSystemLibraries.h"

namespace qm {

namespace {

// Set once RestrictLibrarySearch has limited the process's search to the system folder.
bool SearchRestricted = false;

}  // namespace

bool RestrictLibrarySearch() {
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  // kernel32 is always mapped; asking it by name loads nothing from anywhere.
  const HMODULE Kernel = GetModuleHandleW(L"kernel32.dll");
  const auto SetDefault = Kernel ? reinterpret_cast<TSetDefaultDllDirectories>(reinterpret_cast<void*>(
                                       GetProcAddress(Kernel, "SetDefaultDllDirectories")))
                                 : nullptr;
  if (SetDefault && SetDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    SearchRestricted = true;
    return true;
  }
  // The empty string takes the current folder out of the standard order.
  SetDllDirectoryW(L"");
  return false;
}

std::wstring SystemLibraryPath(const std::wstring& Name) {
  wchar_t Folder[MAX_PATH + 1] = {};
  const UINT Length = GetSystemDirectoryW(Folder, MAX_PATH);
  std::wstring Path(Folder, Length <= MAX_PATH ? Length : 0);
  if (!Path.empty() && Path.back() != L'\\') Path += L'\\';
  return Path + Name;
}

HMODULE LoadSystemLibrary(const std::wstring& Name) {
  const std::wstring Path = SystemLibraryPath(Name);
  // Without the restriction, the altered order looks for the library's own imports in its
  // folder (the system folder) before the program's.
  return LoadLibraryExW(Path.c_str(), nullptr, SearchRestricted ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace qm
