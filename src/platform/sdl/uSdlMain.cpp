// The Linux back end. Provides: the saver window on SDL2 (own window, or a foreign X window
// under XScreenSaver's -window-id / XSCREENSAVER_WINDOW), input, presentation through one
// streaming texture, sound effects and music on SDL2_mixer, the preview drawn with Xlib into
// the host's window, the single-instance lock (flock), and SIGTERM/SIGINT/SIGHUP closing the
// saver in order. Leaves out: the password change and the password check (the desktop's
// own screen locker does that on Linux); the configuration dialog lives in uConfigDialog*.
#include "platform/sdl/uSdlMain.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/FStndAlneScr.h"
#include "app/StandAloneScr.h"
#include "app/uConfigMode.h"
#include "base/uStageLog.h"
#include "platform/sdl/uInstanceLock.h"
#include "platform/sdl/uSdlAudio.h"
#include "platform/sdl/uSdlHost.h"
#include "platform/sdl/uMessageBox.h"
#include "platform/sdl/uProcessClock.h"
#include "platform/sdl/uSessionBus.h"
#include "platform/sdl/uSignals.h"
#include "platform/sdl/uX11Preview.h"
#include "platform/sdl/uX11Screen.h"
#include "sys/uSysFiles.h"

namespace qm {

namespace {

// Follows "Usage: " and the program's name: a scene's saver goes by its own.
constexpr char Usage[] =
    " [MODE [WINDOW]]\n"
    "A scene screen saver; the scene travels inside the program file.\n"
    "  /s, -s, s          run the saver full screen (under a name ending in .exe: in a window)\n"
    "  /p WINDOW          draw the scene's background into the X window WINDOW (decimal id)\n"
    "  /c, or nothing     open the configuration dialog (under .exe: run in a window)\n"
    "  /a WINDOW          change the saver password (nothing to do on Linux)\n"
    "  -root, --root      XScreenSaver: run full screen, or in $XSCREENSAVER_WINDOW when set\n"
    "  -window-id ID      XScreenSaver: draw into the X window ID (decimal or 0x hex)\n"
    "  --wallpaper        the scene as the desktop's background on every monitor (X11)\n"
    "  --wallpaper=root   the same, drawn into the root window\n"
    "  --help             print this summary\n"
    "  --version          print the program's name and version\n"
    "Only the first two characters of MODE count; '-' may stand for '/'.\n"
    "QUILLMERE_TIMING=1 prints the time to the first frame and, at exit, frames and CPU time;\n"
    "QUILLMERE_TIMING=stages also prints each stage of the start on the way to the first frame.\n";

// The name the program was run as, without its folder: what a user types to run it again.
std::string RunName(const char* Argv0) {
  const std::string Name = Argv0 && *Argv0 ? Argv0 : "quillmere";
  return Name.substr(Name.rfind('/') + 1);
}

std::string ProgramPath(const char* Argv0) {
  std::vector<char> Buffer(4096);
  const ssize_t N = ::readlink("/proc/self/exe", Buffer.data(), Buffer.size() - 1);
  if (N > 0) return std::string(Buffer.data(), static_cast<size_t>(N));
  return Argv0 ? Argv0 : "";
}

// What a wallpaper plays: nothing, through no sound device at all.
class TSilentAudio : public TAudioDevice {
 public:
  std::unique_ptr<TSoundPlayer> CreatePlayer(int) override { return nullptr; }
  void PlaySimple(const std::string&, bool) override {}
  bool OpenMusic(const std::string&) override { return false; }
  void CloseMusic() override {}
};

class TSdlStartup : public TStartupPlatform {
 public:
  TLockResult AcquireInstanceLock() override { return FLock.Acquire(); }
  void ReleaseInstanceLock() override { FLock.Release(); }
  void ChangePassword(const std::string&) override {
    // The system library that changes the saver password does not exist here.
  }
  int RunSaver(const std::string& ProgramFile, const std::string& Title, std::optional<int64_t> Embed,
               bool HostManaged) override {
    return RunScene(ProgramFile, Title, Embed, HostManaged, false);
  }
  int RunWallpaper(const std::string& ProgramFile, const std::string& Title, bool Root) override;
  int RunConfig(const std::string& ProgramFile) override { return RunConfigDialog(ProgramFile); }
  TPreviewTarget& PreviewTarget() override { return FPreview; }
  void ShowError(const std::string& Text) override {
    std::fprintf(stderr, "quillmere: %s\n", Text.c_str());
    ShowErrorBox("Quillmere", Text);
  }
  std::optional<std::string> XScreenSaverWindow() override {
    const char* Value = std::getenv("XSCREENSAVER_WINDOW");
    if (!Value || !*Value) return std::nullopt;
    return std::string(Value);
  }

 private:
  int RunScene(const std::string& ProgramFile, const std::string& Title, std::optional<int64_t> Embed, bool HostManaged,
               bool Wallpaper);
  TInstanceLock FLock;
  TX11Preview FPreview;
};

// The X display a wallpaper covers, as its lock is named after it: the display's name without
// its screen (":0.0" is ":0"), made a safe file name and printable.
std::string WallpaperDisplay() {
  const char* Value = std::getenv("DISPLAY");
  std::string Display = Value ? Value : "";
  const size_t Colon = Display.rfind(':');
  const size_t Dot = Display.find('.', Colon == std::string::npos ? 0 : Colon);
  if (Colon != std::string::npos && Dot != std::string::npos) Display.resize(Dot);
  std::string Name;
  for (char C : Display)
    Name += C == '/' || static_cast<unsigned char>(C) <= ' ' || static_cast<unsigned char>(C) >= 0x7F ? '_' : C;
  return Name;
}

int TSdlStartup::RunWallpaper(const std::string& ProgramFile, const std::string& Title, bool Root) {
  // A second wallpaper would only add another desktop window over the first, playing beside it.
  // One lock for every saver of the user: a wallpaper of another scene is just as much in the way.
  const std::string Display = WallpaperDisplay();
  TInstanceLock Lock;
  if (Lock.Acquire("QZWallpaper-" + Display) == TLockResult::AlreadyRunning) {
    std::fprintf(stderr, "quillmere: a live wallpaper already runs on display %s; end it first\n", Display.c_str());
    return 1;
  }
  std::optional<int64_t> Embed;
  if (Root) {
    TX11Screen Screen;
    const unsigned long Window = Screen.ScreenRoot();
    if (Window == 0) {
      std::fprintf(stderr, "quillmere: no X display for the wallpaper\n");
      return 1;
    }
    Embed = static_cast<int64_t>(Window);
  }
  // Beside a saver or a dialog of the same program it needs a scene folder of its own.
  return RunScene(ProgramFile, Title, Embed, true, true);
}

int TSdlStartup::RunScene(const std::string& ProgramFile, const std::string& Title, std::optional<int64_t> Embed,
                          bool HostManaged, bool Wallpaper) {
  const bool Timing = TimingWanted();
  StageMark("saver starting");
  // The saver never scales in full screen and scales in software in a window, so it needs
  // no GL context (under Xvfb that would be a software rasteriser): frames go to the
  // window's framebuffer unless SDL_RENDER_DRIVER names a renderer.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // In a Wayland session the saver's windows must be the compositor's own to be full screen
  // on every output; through XWayland they would be ordinary tiled windows. A foreign window
  // to draw into is always an X window. SDL_VIDEODRIVER still decides where it is set.
  const char* Wayland = std::getenv("WAYLAND_DISPLAY");
  const bool WaylandWanted = !Embed && !Wallpaper && Wayland && *Wayland;
  if (WaylandWanted) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
  const char* DriverAsked = std::getenv("SDL_VIDEODRIVER");
  const bool WaylandFirst =
      DriverAsked && *DriverAsked ? std::string(DriverAsked).rfind("wayland", 0) == 0 : WaylandWanted;
  SDL_SetHint(SDL_HINT_APP_NAME, Title.c_str());
  // A saver must not stop the screen from blanking later on, and must keep covering the
  // screen when another window takes the focus.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  InstallXErrorHandlers();
  // Keys only close the saver or go to the host; no text is ever typed into it. Xlib's input
  // method, which SDL opens, would otherwise read and parse the locale's whole compose table
  // (thousands of lines, a tenth of the start's CPU) before the first frame. A table the user
  // names is left as it is. Wayland's keyboard library reads the same variable and cannot
  // read /dev/null as a table, so it is set only where the X connection takes the keys.
  if (!WaylandFirst) setenv("XCOMPOSEFILE", "/dev/null", 0);
  // A loaded X server can turn a new client away for a moment: try again for two seconds.
  const char* Display = std::getenv("DISPLAY");
  const int Tries = Display && *Display ? 20 : 1;
  for (int Try = 1; SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0 && Try < Tries && !TerminationRequested(); ++Try)
    SDL_Delay(100);
  StageMark("SDL started, X connection open");
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    std::fprintf(stderr, "quillmere: cannot start the display: %s\n", SDL_GetError());
    return 1;
  }
  // Desktop windows are an X11 matter; elsewhere the scene would cover the desktop instead.
  const char* VideoDriver = SDL_GetCurrentVideoDriver();
  if (Wallpaper && (!VideoDriver || std::string(VideoDriver) != "x11")) {
    std::fprintf(stderr, "quillmere: the live wallpaper needs an X11 display\n");
    SDL_Quit();
    return 1;
  }
  int Result = 0;
  {
    TSdlAudio Audio;
    TSilentAudio Silent;
    Audio.HoldMusic();
    TSdlHost Host(Embed);
    if (Wallpaper) Host.SetDesktop();
    StageMark("window created");
    if (!Host.Valid()) {
      Result = 1;
    } else {
      double FirstFrameCpu = 0, FirstFrameWall = 0;
      Host.OnFirstFrame = [&] {
        StageMark("first frame presented");
        // The sound libraries and the device are opened only now: before the first frame
        // their loading would take CPU from it (sounds and music start after it anyway).
        if (!Wallpaper) Audio.OpenInBackground();
        Audio.ReleaseMusic();
        FirstFrameCpu = CpuMs();
        FirstFrameWall = MonotonicMs(CLOCK_MONOTONIC);
        if (Timing)
          std::fprintf(stderr, "quillmere: first frame presented %.0f ms after start, %.0f ms of CPU\n",
                       MsSinceProcessStart(), FirstFrameCpu);
      };
      Host.OnSeenChange = [&](bool Seen) {
        if (Timing)
          std::fprintf(stderr, "quillmere: %s after %d frames\n", Seen ? "seen again" : "hidden from view",
                       Host.FramesPresented());
      };
      Host.OnMonitorSeenChange = [&](const TRect& Monitor, bool Seen, int Frames) {
        if (Timing)
          std::fprintf(stderr, "quillmere: monitor %dx%d%+d%+d %s, %d frames sent to it\n", Monitor.Width(),
                       Monitor.Height(), Monitor.Left, Monitor.Top, Seen ? "uncovered" : "covered", Frames);
      };
      TfmStndAlneScr Form(Host, Wallpaper ? static_cast<TAudioDevice&>(Silent) : Audio, ProgramFile);
      Form.SetOwnSceneFolder(HostManaged);
      Form.SetWallpaper(Wallpaper);
      Form.SetSoundsAfterFirstFrame(true);
      // The window is up (black) before the scene loads: a key then ends the saver at once.
      Form.SetInputWhileLoading(true);
      Host.Attach(&Form);
      Host.SetCaption(Title);
      Form.FormCreate();
      Host.ShowBlackAtOnce();
      Form.FormShow();
      Host.Show();
      StageMark("window shown and mapped");
      Host.Run();
      Audio.ReleaseMusic();
      Form.FormDestroy();
      if (Host.Failed()) Result = 1;
      if (Timing && Host.FramesPresented() > 1) {
        const double Wall = MonotonicMs(CLOCK_MONOTONIC) - FirstFrameWall;
        const double Cpu = CpuMs() - FirstFrameCpu;
        std::fprintf(stderr,
                     "quillmere: %d frames presented; after the first: %.0f ms wall, %.0f ms CPU, %.1f %% of one core, "
                     "%.1f frames per second; CPU in total %.0f ms\n",
                     Host.FramesPresented(), Wall, Cpu, Wall > 0 ? 100.0 * Cpu / Wall : 0.0,
                     Wall > 0 ? 1000.0 * (Host.FramesPresented() - 1) / Wall : 0.0, CpuMs());
      }
    }
  }
  // Closing a display whose server has gone would end the process through Xlib with status 1;
  // everything of ours is already closed, so the system may take the rest.
  if (!XConnectionLost()) SDL_Quit();
  return Result;
}

}  // namespace

int RunQuillmere(int Argc, char** Argv) {
  // A host that goes away may take the reader of our stderr with it; its last line must not
  // end the program before it has cleaned up after itself.
  SysIgnoreBrokenPipe();
  std::vector<std::string> Args;
  for (int i = 1; i < Argc; ++i) Args.emplace_back(Argv[i]);
  if (!Args.empty() && Args[0] == "--help") {
    std::printf("Usage: %s%s", RunName(Argc > 0 ? Argv[0] : nullptr).c_str(), Usage);
    return 0;
  }
  // "--" names no mode, so the mode table can never claim this one.
  if (!Args.empty() && Args[0] == "--version") {
    std::fputs("quillmere " QM_VERSION "\n", stdout);
    return 0;
  }
  PrintStagesIfWanted("quillmere");
  StageMark("main entered: libraries loaded and set up");
  KeepAbsentSessionBusAbsent();
  // From here on a termination signal closes whatever the program shows, in order.
  InstallTerminationSignals();
  TSdlStartup Platform;
  return StandAloneScr(Args, ProgramPath(Argc > 0 ? Argv[0] : nullptr), Platform);
}

}  // namespace qm
