// The Windows back end. Provides: the saver window (full screen over every monitor, or the
// windowed player) on Win32 with GDI presentation, its input and idle loop; the preview as a
// child window of the host's window; the single-instance guard as a named semaphore; the
// password change through the system's MPR.DLL; errors in a message box; sound through
// uWinAudio and the configuration dialog through uConfigDialogWin. Leaves out: the password
// check (the NT family locks the screen itself) and XScreenSaver's -window-id.
#include "platform/win32/uWinMain.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/FStndAlneScr.h"
#include "app/StandAloneScr.h"
#include "base/uPaths.h"
#include "platform/win32/uConfigDialogWin.h"
#include "platform/win32/uInstanceSemaphore.h"
#include "platform/win32/uPasswordChange.h"
#include "platform/win32/uSystemLibraries.h"
#include "platform/win32/uWinAudio.h"
#include "platform/win32/uWinHost.h"
#include "platform/win32/uWinPreview.h"
#include "platform/win32/uWinText.h"
#include "sys/uSysFiles.h"

#include <windows.h>

namespace qm {

namespace {

// Follows "Usage: " and the program's file name: a scene's saver goes by its own.
constexpr char Usage[] =
    " [MODE [WINDOW]]\n"
    "A scene screen saver; the scene travels inside the program file.\n"
    "  /s, -s, s          run the saver full screen (under a name ending in .exe: in a window)\n"
    "  /p WINDOW          show the scene's background in the window WINDOW (decimal handle)\n"
    "  /c, /c:WINDOW, or nothing\n"
    "                     open the configuration dialog (under .exe: run in a window)\n"
    "  /a WINDOW          change the saver password through the system\n"
    "  --help             print this summary\n"
    "  --version          print the program's name and version\n"
    "Only the first two characters of MODE count; '-' may stand for '/'.\n"
    "QUILLMERE_TIMING=1 prints the time to the first frame and, at exit, frames and CPU time.\n";

double FileTimeMs(const FILETIME& Time) {
  ULARGE_INTEGER Value;
  Value.LowPart = Time.dwLowDateTime;
  Value.HighPart = Time.dwHighDateTime;
  return static_cast<double>(Value.QuadPart) / 10000.0;
}

double CpuMs() {
  FILETIME Creation, Exit, Kernel, User;
  if (!GetProcessTimes(GetCurrentProcess(), &Creation, &Exit, &Kernel, &User)) return 0;
  return FileTimeMs(Kernel) + FileTimeMs(User);
}

double MsSinceProcessStart() {
  FILETIME Creation, Exit, Kernel, User, Now;
  if (!GetProcessTimes(GetCurrentProcess(), &Creation, &Exit, &Kernel, &User)) return -1;
  GetSystemTimeAsFileTime(&Now);
  return FileTimeMs(Now) - FileTimeMs(Creation);
}

double WallMs() {
  LARGE_INTEGER Count, Frequency;
  QueryPerformanceCounter(&Count);
  QueryPerformanceFrequency(&Frequency);
  return static_cast<double>(Count.QuadPart) * 1000.0 / static_cast<double>(Frequency.QuadPart);
}

bool TimingWanted() {
  const char* Value = std::getenv("QUILLMERE_TIMING");
  return Value && std::string(Value) == "1";
}

// Sleeps to the millisecond while the saver runs: by default Windows wakes a sleeper only
// every 15.6 ms, which would stretch the 32 ms frame pacing to 47 ms now and then. winmm is
// loaded, not imported, so that a system without it still runs the saver.
class TFineTimer {
 public:
  TFineTimer() {
    FLibrary = LoadSystemLibrary(L"winmm.dll");
    if (!FLibrary) return;
    FBegin = reinterpret_cast<TPeriodCall>(reinterpret_cast<void*>(GetProcAddress(FLibrary, "timeBeginPeriod")));
    FEnd = reinterpret_cast<TPeriodCall>(reinterpret_cast<void*>(GetProcAddress(FLibrary, "timeEndPeriod")));
    FActive = FBegin && FEnd && FBegin(1) == 0;
  }
  ~TFineTimer() {
    if (FActive) FEnd(1);
    if (FLibrary) FreeLibrary(FLibrary);
  }
  TFineTimer(const TFineTimer&) = delete;
  TFineTimer& operator=(const TFineTimer&) = delete;

 private:
  using TPeriodCall = UINT(WINAPI*)(UINT);
  HMODULE FLibrary = nullptr;
  TPeriodCall FBegin = nullptr, FEnd = nullptr;
  bool FActive = false;
};

class TWinStartup : public TStartupPlatform {
 public:
  TLockResult AcquireInstanceLock() override { return FLock.Acquire(); }
  void ReleaseInstanceLock() override { FLock.Release(); }
  void ChangePassword(const std::string& HandleArg) override;
  int RunSaver(const std::string& ProgramFile, const std::string& Title, std::optional<int64_t> Embed,
               bool HostManaged) override;
  // A window of its own: the handle of /c:HWND is not used.
  int RunConfig(const std::string& ProgramFile) override { return RunConfigDialogWin(ProgramFile, nullptr); }
  TPreviewTarget& PreviewTarget() override { return FPreview; }
  void ShowError(const std::string& Text) override;
  // XScreenSaver lives on X11 only.
  std::optional<std::string> XScreenSaverWindow() override { return std::nullopt; }

  // The preview window, once drawn, stays until its host window goes.
  void RunPreviewWindow() { FPreview.Run(); }

 private:
  TInstanceSemaphore FLock;
  TWinPreview FPreview;
};

void TWinStartup::ChangePassword(const std::string& HandleArg) {
  if (ChangeSaverPassword(SystemLibraryPath(L"MPR.DLL"), HandleArg) == TPasswordChange::InvalidHandle)
    ShowError(InvalidIntegerMessage(HandleArg));
}

void TWinStartup::ShowError(const std::string& Text) {
  std::fprintf(stderr, "quillmere: %s\n", Text.c_str());
  std::fflush(stderr);
  const std::wstring Wide = Utf8ToWide(Text);
  MessageBoxW(nullptr, Wide.c_str(), L"Quillmere", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

int TWinStartup::RunSaver(const std::string& ProgramFile, const std::string& Title, std::optional<int64_t> Embed,
                          bool HostManaged) {
  if (Embed) {
    ShowError("-window-id names an X window; there are none on Windows");
    return 1;
  }
  const bool Timing = TimingWanted();
  const TFineTimer FineTimer;
  TWinHost Host;
  if (!Host.Valid()) return 1;
  // Sound belongs to the saver window (DirectSound's cooperative level) and goes before it.
  std::unique_ptr<TAudioDevice> Audio = CreateWinAudioDevice(Host.Handle());

  double FirstFrameCpu = 0, FirstFrameWall = 0;
  Host.OnFirstFrame = [&] {
    FirstFrameCpu = CpuMs();
    FirstFrameWall = WallMs();
    if (Timing) {
      std::fprintf(stderr, "quillmere: first frame presented %.0f ms after start\n", MsSinceProcessStart());
      std::fflush(stderr);
    }
  };
  Host.OnSeenChange = [&](bool Seen) {
    if (!Timing) return;
    std::fprintf(stderr, "quillmere: %s after %d frames\n", Seen ? "seen again" : "hidden from view",
                 Host.FramesPresented());
    std::fflush(stderr);
  };
  // Sampled when the close has run: taking the windows down is no part of the frame loop.
  double ClosedCpu = 0, ClosedWall = 0;
  Host.OnClosed = [&] {
    ClosedCpu = CpuMs();
    ClosedWall = WallMs();
  };
  TfmStndAlneScr Form(Host, *Audio, ProgramFile);
  bool Destroyed = false;
  auto Destroy = [&] {
    if (Destroyed) return;
    Destroyed = true;
    Form.FormDestroy();
  };
  Host.OnSessionEnd = Destroy;
  Form.SetOwnSceneFolder(HostManaged);
  // The window is up (black) before the scene loads: a key then ends the saver at once.
  Form.SetInputWhileLoading(true);
  Host.Attach(&Form);
  Host.SetCaption(Title);
  Form.FormCreate();
  Host.ShowBlackAtOnce();
  Form.FormShow();
  Host.Show();
  Host.Run();
  Destroy();
  if (Timing && Host.FramesPresented() > 1) {
    if (ClosedWall == 0) {
      ClosedCpu = CpuMs();
      ClosedWall = WallMs();
    }
    const double Wall = ClosedWall - FirstFrameWall;
    const double Cpu = ClosedCpu - FirstFrameCpu;
    std::fprintf(stderr,
                 "quillmere: %d frames presented; after the first: %.0f ms wall, %.0f ms CPU, %.1f %% of one core, "
                 "%.1f frames per second; CPU in total %.0f ms\n",
                 Host.FramesPresented(), Wall, Cpu, Wall > 0 ? 100.0 * Cpu / Wall : 0.0,
                 Wall > 0 ? 1000.0 * (Host.FramesPresented() - 1) / Wall : 0.0, CpuMs());
    std::fflush(stderr);
  }
  return 0;
}

}  // namespace

std::string OwnProgramPath() {
  std::wstring Buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Length = GetModuleFileNameW(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
    if (Length == 0) return std::string();
    // A full buffer may have cut the path: try again with more room.
    if (Length < Buffer.size()) {
      Buffer.resize(Length);
      return WideToUtf8(Buffer);
    }
    if (Buffer.size() >= 32768) return std::string();
    Buffer.resize(Buffer.size() * 2);
  }
}

std::vector<std::string> CommandLineArgs() { return SysArguments(0, nullptr); }

int RunQuillmere(const std::vector<std::string>& Args, const std::string& ProgramFile) {
  // Before anything loads a library: the program's own folder is no place to take one from.
  RestrictLibrarySearch();
  if (!Args.empty() && Args[0] == "--help") {
    const std::string Name = ExtractFileName(ProgramFile);
    std::printf("Usage: %s%s", Name.empty() ? "quillmere.exe" : Name.c_str(), Usage);
    return 0;
  }
  // "--" names no mode, so the mode table can never claim this one.
  if (!Args.empty() && Args[0] == "--version") {
    std::fputs("quillmere " QM_VERSION "\n", stdout);
    return 0;
  }
  TWinStartup Platform;
  const int ExitCode = StandAloneScr(Args, ProgramFile, Platform);
  // The semaphore is already released: a saver started from the host's dialog runs while
  // its preview still shows.
  Platform.RunPreviewWindow();
  return ExitCode;
}

}  // namespace qm
