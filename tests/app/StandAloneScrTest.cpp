/*
 * Checks how the stand-alone saver starts. Argument lists are mapped to a start mode according to
 * the program's extension, window handles are parsed, and StandAloneScr is run against a recording
 * platform. TFakeStartup serves both as the platform and as the preview target. Each call it
 * receives appends a word to Log, so a test can compare the whole ordered sequence of lock, run,
 * draw and unlock. The StartupTest cases run in TFormTestBase's per-test scratch folder. SceneRoot
 * there is the private folder where scene folders and the preview file are made.
 */
#include "app/StandAloneScr.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/uFormTestBase.h"
#include "project/uSceneSetup.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Each case gives two expected modes: Scr for a program ending in .scr, and Exe for any other
// name. A leading '/' or '-' is optional and letter case is ignored. Text after a prefixed letter
// is tolerated ("/Sxyz" still means S), but a bare "Sx" names no mode. No argument, or an empty
// one, opens the configuration for a .scr. For other names, every argument except p, a and the
// wallpaper switch gives SaverWindowed.
TEST(StartModeTest, ModeTableForSaverAndPlayerNames) {
  using M = TStartMode;
  struct TCase {
    std::vector<std::string> Args;
    M Scr, Exe;
  };
  const TCase Cases[] = {
      {{"/s"}, M::SaverFullScreen, M::SaverWindowed},
      {{"-S"}, M::SaverFullScreen, M::SaverWindowed},
      {{"S"}, M::SaverFullScreen, M::SaverWindowed},
      {{"/Sxyz"}, M::SaverFullScreen, M::SaverWindowed},
      {{"Sx"}, M::None, M::SaverWindowed},
      {{"/c:1234"}, M::Config, M::SaverWindowed},
      {{"/c"}, M::Config, M::SaverWindowed},
      {{"-c"}, M::Config, M::SaverWindowed},
      {{"c"}, M::Config, M::SaverWindowed},
      {{}, M::Config, M::SaverWindowed},
      {{""}, M::Config, M::SaverWindowed},
      {{"/x"}, M::None, M::SaverWindowed},
      {{"/p", "1234"}, M::Preview, M::Preview},
      {{"p", "1234"}, M::Preview, M::Preview},
      {{"/a", "1234"}, M::PasswordChange, M::PasswordChange},
      {{"-A"}, M::PasswordChange, M::PasswordChange},
      {{"-root"}, M::SaverFullScreen, M::SaverWindowed},
      {{"--root"}, M::SaverFullScreen, M::SaverWindowed},
      {{"-window-id", "0x2a"}, M::SaverFullScreen, M::SaverWindowed},
      // The wallpaper whatever the name; other spellings name no mode.
      {{"--wallpaper"}, M::Wallpaper, M::Wallpaper},
      {{"--wallpaper=root"}, M::Wallpaper, M::Wallpaper},
      {{"--wallpaper=desk"}, M::None, M::SaverWindowed},
      {{"-wallpaper"}, M::None, M::SaverWindowed},
  };
  for (const TCase& C : Cases) {
    const TCommandLine Line = ReadCommandLine(C.Args);
    const std::string Arg = C.Args.empty() ? "(none)" : C.Args[0];
    // The same line is judged three times. The Windows-style path with an upper-case ".EXE" must
    // agree with "Lake.exe", so the extension test ignores case.
    EXPECT_EQ(ChooseMode(Line, "/opt/savers/Lake.scr"), C.Scr) << Arg;
    EXPECT_EQ(ChooseMode(Line, "/opt/savers/Lake.exe"), C.Exe) << Arg;
    EXPECT_EQ(ChooseMode(Line, "C:\\Savers\\LAKE.EXE"), C.Exe) << Arg;
  }
  // ReadCommandLine keeps only the part before ':' and upper-cases it, so "/c:1234" is stored as
  // "/C".
  EXPECT_EQ(ReadCommandLine({"/c:1234"}).ModeArg, "/C");
  EXPECT_FALSE(ReadCommandLine({"--wallpaper"}).WallpaperRoot);
  EXPECT_TRUE(ReadCommandLine({"--wallpaper=root"}).WallpaperRoot);
  // The handle text is upper-cased as well, which is why a bad preview handle "12ab" is reported
  // as '12AB' further down.
  EXPECT_EQ(ReadCommandLine({"/p", "abc"}).HandleArg, "ABC");
}

// Without Hex, only an optional sign followed by decimal digits is accepted, so "0x2A" fails. With
// Hex, a 0x or 0X prefix is required and at least one digit must follow it. An empty text, a bare
// sign, trailing letters and 4294967296 all give nullopt.
TEST(StartModeTest, WindowHandleConversion) {
  struct TCase {
    const char* Text;
    bool Hex;
    std::optional<int64_t> Value;
  };
  const TCase Cases[] = {
      {"1234", false, 1234},     {"+7", false, 7},          {"-5", false, -5},
      {"", false, std::nullopt}, {"12a", false, std::nullopt}, {"0x2A", false, std::nullopt},
      {"0x2A", true, 42},        {"0X1f", true, 31},        {"4294967296", false, std::nullopt},
      {"0x", true, std::nullopt}, {"-", false, std::nullopt},
  };
  for (const TCase& C : Cases) EXPECT_EQ(ParseWindowHandle(C.Text, C.Hex), C.Value) << C.Text;
  // The exact wording checked here is the text that appears in the "error ..." log entries of the
  // start-up tests.
  EXPECT_EQ(InvalidIntegerMessage("ABC"), "'ABC' is not a valid integer value");
}

// Records what start-up asked of the system.
class TFakeStartup : public TStartupPlatform, public TPreviewTarget {
 public:
  // AcquireInstanceLock returns this value. Tests switch it to AlreadyRunning or Unavailable to
  // model a second instance or a system without a lock.
  TLockResult Lock = TLockResult::Acquired;
  // WaitUntilVisible returns this value. When it is false, the preview ends with a non-zero result
  // and nothing is drawn.
  bool Visible = true;
  // These are the window size reported to the preview. The drawn picture must come out exactly 40
  // x 30.
  int32_t WinW = 40, WinH = 30;
  // XScreenSaverWindow reports this value. It is nullopt when no host window is given; otherwise
  // it is a decimal or 0x text such as "1234" or "0x200003".
  std::optional<std::string> EnvWindow;

  // Every call appends one entry, so tests compare the exact order, including whether "unlock"
  // follows "lock".
  std::vector<std::string> Log;
  // This is the handle RunSaver received. It stays nullopt when the saver was not embedded.
  std::optional<int64_t> Embedded;
  std::string Title;
  TBitmap32 Drawn;
  // This records whether the preview file was still on disk at the moment of drawing. Together
  // with the check after the run, it shows the file is removed only after the draw.
  bool PreviewFileExistedWhileDrawing = false;
  std::string PreviewFile;

  TLockResult AcquireInstanceLock() override {
    Log.push_back("lock");
    return Lock;
  }
  void ReleaseInstanceLock() override { Log.push_back("unlock"); }
  void ChangePassword(const std::string& HandleArg) override { Log.push_back("password " + HandleArg); }
  // HostManaged is logged as "hosted saver", which tells the host modes apart from a normal run.
  int RunSaver(const std::string&, const std::string& T, std::optional<int64_t> Embed, bool HostManaged) override {
    Log.push_back(HostManaged ? "hosted saver" : "saver");
    Title = T;
    Embedded = Embed;
    return 0;
  }
  int RunConfig(const std::string&) override {
    Log.push_back("config");
    return 0;
  }
  int RunWallpaper(const std::string&, const std::string& T, bool Root) override {
    Log.push_back(Root ? "root wallpaper" : "wallpaper");
    Title = T;
    return 0;
  }
  // The fake returns itself, so preview calls land in the same Log as the platform calls.
  TPreviewTarget& PreviewTarget() override { return *this; }
  void ShowError(const std::string& Text) override { Log.push_back("error " + Text); }
  std::optional<std::string> XScreenSaverWindow() override { return EnvWindow; }

  bool WaitUntilVisible(int64_t Window) override {
    Log.push_back("wait " + std::to_string(Window));
    return Visible;
  }
  bool GetWindowSize(int64_t, int32_t& W, int32_t& H) override {
    W = WinW;
    H = WinH;
    return true;
  }
  void DrawPicture(int64_t, const TBitmap32& Picture) override {
    Log.push_back("draw");
    Drawn.Assign(Picture);
    PreviewFileExistedWhileDrawing = fs::exists(PreviewFile);
  }
};

// The fixture supplies Dir, SceneRoot, a fixed seed and a fake clock, and clears them after each
// test.
class StartupTest : public TFormTestBase {};

// Saver and configuration modes run between "lock" and "unlock". "Sx" on a .scr chooses no mode:
// the lock is taken and released, nothing runs, and the result is still 0. Password change and
// wallpaper never ask for the lock. "/c" on a .exe runs the saver windowed.
TEST_F(StartupTest, ModesRunWithTheLockAndTheSaverTitle) {
  struct TCase {
    std::vector<std::string> Args;
    const char* Program;
    std::vector<std::string> Log;
  };
  const TCase Cases[] = {
      {{"/s"}, "Lake.scr", {"lock", "saver", "unlock"}},
      {{}, "Lake.scr", {"lock", "config", "unlock"}},
      {{"/c"}, "Lake.exe", {"lock", "saver", "unlock"}},
      {{"Sx"}, "Lake.scr", {"lock", "unlock"}},
      {{"/a", "99"}, "Lake.scr", {"password 99"}},
      // A wallpaper runs beside a saver or a dialog: no lock.
      {{"--wallpaper"}, "Lake.scr", {"wallpaper"}},
      {{"--wallpaper=root"}, "Lake.exe", {"root wallpaper"}},
  };
  for (const TCase& C : Cases) {
    TFakeStartup Platform;
    // No program file is written in this test, so these modes start without any scene package on
    // disk.
    EXPECT_EQ(StandAloneScr(C.Args, (Dir / C.Program).string(), Platform), 0);
    EXPECT_EQ(Platform.Log, C.Log) << (C.Args.empty() ? "" : C.Args[0]) << " " << C.Program;
    // Only the saver and wallpaper modes receive a title. It is the fixed product title, not the
    // fixture scene's title.
    if (!Platform.Title.empty()) {
      EXPECT_EQ(Platform.Title, "Quillmere Screensaver");
    }
  }
}

// When another instance holds the lock, the saver, configuration and preview stop right after
// "lock". They log no "unlock" and return 0. A password change is never guarded by the lock.
TEST_F(StartupTest, SecondInstanceEndsSilentlyButPasswordChangeIsNeverBlocked) {
  for (const char* Arg : {"/s", "/c", "/p"}) {
    TFakeStartup Platform;
    Platform.Lock = TLockResult::AlreadyRunning;
    EXPECT_EQ(StandAloneScr({Arg, "12"}, (Dir / "Lake.scr").string(), Platform), 0);
    EXPECT_EQ(Platform.Log, std::vector<std::string>{"lock"}) << Arg;
  }
  TFakeStartup Platform;
  Platform.Lock = TLockResult::AlreadyRunning;
  StandAloneScr({"/a", "12"}, (Dir / "Lake.scr").string(), Platform);
  EXPECT_EQ(Platform.Log, std::vector<std::string>{"password 12"});

  // Without a lock at all the mode still runs.
  TFakeStartup Unguarded;
  Unguarded.Lock = TLockResult::Unavailable;
  StandAloneScr({"/s"}, (Dir / "Lake.scr").string(), Unguarded);
  // When there is no lock at all (Unavailable), the saver still runs. No "unlock" follows, because
  // nothing was acquired.
  EXPECT_EQ(Unguarded.Log, (std::vector<std::string>{"lock", "saver"}));
}

// A window id given with -window-id or --window-id is parsed from hex or decimal. -root or /s
// embeds into the window that XScreenSaverWindow reports. -root with no such window is still
// hosted but not embedded. Only /s with no host window falls back to the locked, normal saver.
TEST_F(StartupTest, EmbeddingFollowsXScreenSaverConventions) {
  // The host modes take no lock (the host runs one instance per monitor) and ask for a scene
  // folder of their own; /s without a host window keeps the lock.
  struct TCase {
    std::vector<std::string> Args;
    std::optional<std::string> Env;
    std::optional<int64_t> Embedded;
    std::vector<std::string> Log;
  };
  const std::vector<std::string> Hosted{"hosted saver"};
  const TCase Cases[] = {
      {{"-window-id", "0x400001"}, std::nullopt, 0x400001, Hosted},
      {{"--window-id", "77"}, std::nullopt, 77, Hosted},
      {{"-root"}, "0x200003", 0x200003, Hosted},
      {{"/s"}, "1234", 1234, Hosted},
      {{"-root"}, std::nullopt, std::nullopt, Hosted},
      {{"/s"}, std::nullopt, std::nullopt, {"lock", "saver", "unlock"}},
  };
  for (const TCase& C : Cases) {
    TFakeStartup Platform;
    Platform.EnvWindow = C.Env;
    Platform.Lock = TLockResult::AlreadyRunning;  // a host mode must not even ask
    // Only the case that expects the lock gets Acquired. Every other case keeps AlreadyRunning, so
    // a stray lock request would end the run early and break the log comparison.
    if (C.Log.front() == "lock") Platform.Lock = TLockResult::Acquired;
    // "lake-hack" does not end in .scr, so the non-.scr column of the mode table applies.
    StandAloneScr(C.Args, (Dir / "lake-hack").string(), Platform);
    EXPECT_EQ(Platform.Embedded, C.Embedded) << C.Args[0];
    EXPECT_EQ(Platform.Log, C.Log) << C.Args[0];
  }
  TFakeStartup Platform;
  // A window id that is not a number ends the start with result 1. The only log entry is the
  // error; no lock is taken and no saver runs.
  EXPECT_EQ(StandAloneScr({"-window-id", "nowindow"}, (Dir / "lake-hack").string(), Platform), 1);
  EXPECT_EQ(Platform.Log, std::vector<std::string>{"error 'nowindow' is not a valid integer value"});
}

// The 64 x 16 red scene is scaled to the fake's 40 x 30 window without keeping its aspect. The
// preview file ~QZTemp.QZP in SceneRoot exists while drawing and is gone once StandAloneScr
// returns.
TEST_F(StartupTest, PreviewFillsTheHostWindowAndDeletesItsFile) {
  TFixtureScene Scene;
  Scene.Width = 64;
  Scene.Height = 16;
  Scene.Color = Color32(255, 0, 0);
  const std::string Program = MakeProgram("Lake.scr", Scene);
  TFakeStartup Platform;
  Platform.PreviewFile = SceneRoot() + "/~QZTemp.QZP";
  EXPECT_EQ(StandAloneScr({"/p", "4242"}, Program, Platform), 0);
  EXPECT_EQ(Platform.Log, (std::vector<std::string>{"lock", "wait 4242", "draw", "unlock"}));
  // Filled to the window's size, proportions not kept.
  ASSERT_EQ(Platform.Drawn.Width(), 40);
  ASSERT_EQ(Platform.Drawn.Height(), 30);
  for (int32_t Y : {0, 29})
    for (int32_t X : {0, 39}) EXPECT_GT((Platform.Drawn.Pixel(X, Y) >> 16) & 0xFF, 240u);
  EXPECT_TRUE(Platform.PreviewFileExistedWhileDrawing);
  EXPECT_FALSE(fs::exists(Platform.PreviewFile));
}

// A bad handle logs its error between "lock" and "unlock" and returns non-zero. A window that
// never becomes visible returns non-zero without drawing. A program with no package waits, draws
// nothing, returns 0 and leaves no preview file.
TEST_F(StartupTest, PreviewErrors) {
  const std::string Program = MakeProgram("Lake.scr", TFixtureScene{});
  TFakeStartup BadHandle;
  EXPECT_NE(StandAloneScr({"/p", "12ab"}, Program, BadHandle), 0);
  EXPECT_EQ(BadHandle.Log, (std::vector<std::string>{"lock", "error '12AB' is not a valid integer value", "unlock"}));

  TFakeStartup NeverVisible;
  NeverVisible.Visible = false;
  EXPECT_NE(StandAloneScr({"/p", "5"}, Program, NeverVisible), 0);
  EXPECT_EQ(NeverVisible.Log, (std::vector<std::string>{"lock", "wait 5", "unlock"}));

  std::ofstream(Dir / "Bare.scr") << "no package here";
  TFakeStartup NoPackage;
  EXPECT_EQ(StandAloneScr({"/p", "5"}, (Dir / "Bare.scr").string(), NoPackage), 0);
  EXPECT_EQ(NoPackage.Log, (std::vector<std::string>{"lock", "wait 5", "unlock"}));
  EXPECT_FALSE(fs::exists(SceneRoot() + "/~QZTemp.QZP"));
}

// A start that gets the lock removes leftover scene folders in SceneRoot, in both /s and -root
// mode. A blocked start leaves them alone. A folder held by a live scene set-up keeps its files.
TEST_F(StartupTest, LeftoverSceneFoldersAreRemovedButNeverARunningInstances) {
  fs::create_directories(SceneRoot() + "/Old.scr");
  // The folder is restricted to its owner. The last test shows that a private folder open to group
  // or others is treated as unusable.
  fs::permissions(SceneRoot(), fs::perms::owner_all);
  std::ofstream(SceneRoot() + "/Old.scr/sound0.wav") << "left by a killed saver";
  {
    TFakeStartup Blocked;
    Blocked.Lock = TLockResult::AlreadyRunning;
    StandAloneScr({"/s"}, (Dir / "Lake.scr").string(), Blocked);
    EXPECT_TRUE(fs::exists(SceneRoot() + "/Old.scr/sound0.wav"));
  }
  // A live instance (here: this process, through another scene's set-up) holds its folder.
  TProject Live;
  TSceneFiles LiveFiles;
  // This prepares a scene in this same process. LiveFiles then names the folder and project file
  // that the live scene holds.
  PrepareScene(MakeProgram("Live.scr", TFixtureScene{}), Live, LiveFiles, false, std::string(), true);
  ASSERT_TRUE(fs::is_directory(LiveFiles.FTempDir));

  for (const char* Arg : {"/s", "-root"}) {
    TFakeStartup Platform;
    StandAloneScr({Arg}, (Dir / "Lake.scr").string(), Platform);
    EXPECT_FALSE(fs::exists(SceneRoot() + "/Old.scr")) << Arg;
    EXPECT_TRUE(fs::exists(LiveFiles.FProjectFile)) << Arg;
    // Old.scr is made again so that the next argument also has a leftover to remove.
    fs::create_directories(SceneRoot() + "/Old.scr");
  }
  // Only this cleanup removes the live folder; the starts above left it in place.
  CleanupScene(LiveFiles);
  EXPECT_FALSE(fs::exists(LiveFiles.FTempDir));
}

// Modes are POSIX's; on Windows the folder takes its access from the temporary folder.
#ifndef _WIN32
TEST_F(StartupTest, AnUnusablePrivateFolderEndsThePreviewNormally) {
  // A private folder that group and others may read makes the preview end normally. It waits for
  // the window, draws nothing, returns 0 and leaves no preview file behind.
  const std::string Program = MakeProgram("Lake.scr", TFixtureScene{});
  fs::create_directories(SceneRoot());
  fs::permissions(SceneRoot(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  TFakeStartup Platform;
  EXPECT_EQ(StandAloneScr({"/p", "5"}, Program, Platform), 0);
  EXPECT_EQ(Platform.Log, (std::vector<std::string>{"lock", "wait 5", "unlock"}));
  EXPECT_FALSE(fs::exists(SceneRoot() + "/~QZTemp.QZP"));
}
#endif

}  // namespace
}  // namespace qm::test
