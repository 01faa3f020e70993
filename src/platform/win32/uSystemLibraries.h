// The libraries the program loads while it runs (DirectSound, winmm, MPR) come from the
// system folder only: a saver is often started straight from a downloads folder, where a
// file named like a system library could otherwise be loaded into it.
#pragma once
#include <string>

#include <windows.h>

namespace qm {

// Limits where every later library load of the process looks, the system's own ones
// included, to the system folder. Call once, first thing. Where the system has no
// SetDefaultDllDirectories (Windows 7 without its update), only the current folder is
// taken out of the search; LoadSystemLibrary still names full paths. Returns whether the
// search is limited to the system folder.
bool RestrictLibrarySearch();

// The system folder + "\" + Name: system libraries are never looked for anywhere else.
std::wstring SystemLibraryPath(const std::wstring& Name);

// Loads the system folder's Name (for example L"dsound.dll"), whose own imports are then
// looked for in the system folder too; nullptr when it does not load.
HMODULE LoadSystemLibrary(const std::wstring& Name);

}  // namespace qm
