// A library planted beside a program under a system library's name (dsound.dll, winmm.dll,
// wtsapi32.dll): when a process maps it, it leaves "<its own path>.loaded" beside itself,
// so a test sees from the outside whether it was taken instead of the system's.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE Instance, DWORD Reason, LPVOID) {
  if (Reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t Path[MAX_PATH + 16] = {};
  const DWORD Length = GetModuleFileNameW(Instance, Path, MAX_PATH);
  if (Length == 0 || Length >= MAX_PATH) return TRUE;
  lstrcatW(Path, L".loaded");
  const HANDLE File = CreateFileW(Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
  return TRUE;
}
