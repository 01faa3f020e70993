// A stand-in for the system's MPR.DLL: PwdChangePasswordA notes how it was called in the
// process's environment, which outlives the library (the caller unloads it right away).
#include <cstdint>
#include <cstdio>

#include <windows.h>

extern "C" __declspec(dllexport) DWORD WINAPI PwdChangePasswordA(LPCSTR Provider, HWND Parent, DWORD Reserved1,
                                                                 DWORD Reserved2) {
  char Text[256];
  std::snprintf(Text, sizeof Text, "%s %lld %lu %lu", Provider ? Provider : "(null)",
                static_cast<long long>(reinterpret_cast<intptr_t>(Parent)), Reserved1, Reserved2);
  SetEnvironmentVariableA("QM_FAKEMPR_CALL", Text);
  return 0;
}
