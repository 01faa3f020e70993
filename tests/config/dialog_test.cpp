// TfmCOnfig driven through a recording host, on a small packaged scene written per test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/uClock.h"
#include "base/uIniStore.h"
#include "base/uPaths.h"
#include "base/uRandom.h"
#include "config/FConfig.h"
#include "project/uCommonConst.h"
#include "project/uQZProject.h"
#include "project/uSceneSetup.h"
#include "gfx/uJpeg.h"
#include "uTestSupport.h"

namespace fs = std::filesystem;

namespace qm {
namespace {

// Counts or records each call the dialog makes on its host. TimerOn holds the last state that was
// asked for.
class TRecordingHost : public TConfigHost {
 public:
  void InvalidatePreview() override { ++Invalidations; }
  void CloseWindow() override { ++Closes; }
  void ShowMessage(const std::string& Text) override { Messages.push_back(Text); }
  void SetFocus(TConfigControl Control) override { Focus.push_back(Control); }
  void SetTimerEnabled(bool Enabled) override {
    TimerCalls.push_back(Enabled);
    TimerOn = Enabled;
  }

  int Invalidations = 0;
  int Closes = 0;
  std::vector<std::string> Messages;
  std::vector<TConfigControl> Focus;
  std::vector<bool> TimerCalls;
  bool TimerOn = false;
};

// Binary mode keeps CRLF line ends, so settings text can be compared byte for byte.
std::string ReadWhole(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

void WriteWhole(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Text;
}

// A 64 x 48 scene whose lower half is one rippling, mirrored water area, packaged behind a
// stand-in program.
std::string WaterSceneProgram() {
  // Red grows by 4 per column and green by 5 per row. Neighbouring pixels therefore differ only a
  // little, which the preview test's tolerance relies on.
  TBitmap32 Back(64, 48);
  for (int32_t Y = 0; Y < 48; ++Y)
    for (int32_t X = 0; X < 64; ++X) Back.SetPixel(X, Y, Color32(uint8_t(X * 4), uint8_t(Y * 5), 40));
  qzscene::TProjectImage Image = qmtest::MakeProjectImage(64, 48);
  Image.Title = "Fixture Lake";
  Image.Description = "Two lines\r\nof description";
  Image.Background = EncodeJpeg(Back, 95);
  TWaveParam Wave{};
  Wave.Amplitude = 3;
  Wave.WaveCount = 4;
  Wave.PhaseSpeed = 40;
  Wave.Direction = 1;
  Wave.HorzWave = 1;
  Wave.VertWave = 1;
  Wave.WaveAngle = 360;
  Wave.Mirror = 1;
  Image.Areas = {Wave};
  // Each mask run is a pixel count times 10 plus an area number. Here 1536 pixels (24 rows of 64)
  // get 0 and the next 1536 get area 1.
  Image.Mask = {64, 48, 64 * 24 * 10 + 0, 64 * 24 * 10 + 1};  // top half dry, the rest area 1
  const qzscene::TBytes Program = qmtest::MakeProgramWithScene(qzscene::WriteProjectBytes(Image), {}, {});
  return std::string(Program.begin(), Program.end());
}

std::string ProgramWithBrokenProject() {
  const qzscene::TBytes Program = qmtest::MakeProgramWithBrokenProject();
  return std::string(Program.begin(), Program.end());
}

// The comparison is exact, pixel by pixel. It returns false at once if the sizes differ.
bool SameBitmap(const TBitmap32& A, const TBitmap32& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int32_t Y = 0; Y < A.Height(); ++Y) {
    for (int32_t X = 0; X < A.Width(); ++X) {
      if (A.Pixel(X, Y) != B.Pixel(X, Y)) return false;
    }
  }
  return true;
}

// Each test gets a fake clock at 100000 ticks, seed 7, and a temporary folder whose owner-only
// "run" folder is the private base. The water scene is written as Lake.scr with Lake.ini beside
// it, and PreviewLastTick is reset so the first frame does not wait.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FClockScope = std::make_unique<TScopedClock>(FClock);
    SetFixedSeed(7);
    FTemp = std::make_unique<qmtest::TTempDir>();
    FDir = FTemp->Path();
    // A private runtime folder of our own keeps the scene folder away from other tests.
    const std::string Runtime = FDir + "/run";
    fs::create_directory(Runtime);
    fs::permissions(Runtime, fs::perms::owner_all);
    FPrivateBase = std::make_unique<qmtest::TScopedPrivateBase>(Runtime);
    FProgram = FDir + "/Lake.scr";
    WriteWhole(FProgram, WaterSceneProgram());
    FIni = FDir + "/Lake.ini";
    PreviewLastTick = 0;
  }
  // The form goes first, so it removes its scene folder while the private base it was made under
  // still exists.
  void TearDown() override {
    FForm.reset();
    FPrivateBase.reset();
    FTemp.reset();
    FClockScope.reset();
  }

  TfmCOnfig& Open() {
    FForm.reset();  // an earlier form would remove the scene folder this one shares
    FForm = std::make_unique<TfmCOnfig>(FHost, FProgram);
    FForm->FormShow();
    return *FForm;
  }

  // The file is read again on every call, so the result reflects what OK last wrote.
  TIniStore Stored() const { return TIniStore(ReadWhole(FIni)); }

  TFakeClock FClock{100000};
  std::unique_ptr<TScopedClock> FClockScope;
  TRecordingHost FHost;
  std::unique_ptr<TfmCOnfig> FForm;
  std::unique_ptr<qmtest::TTempDir> FTemp;
  std::unique_ptr<qmtest::TScopedPrivateBase> FPrivateBase;
  std::string FDir, FProgram, FIni;
};

// Defaults are slider position 10 (speed 100), Stretch, Sound and Music ticked, and Proportional
// unticked but enabled. The preview fills 243 x 180 without keeping proportions. For example,
// probe (242, 179) maps to background pixel (242*64/243, 179*48/180) = (63, 47).
TEST_F(DialogTest, OpensWithDefaultsAndTheScaledBackgroundWhenThereIsNoSettingsFile) {
  TfmCOnfig& F = Open();
  EXPECT_EQ(F.tbSpeedPosition, 10);
  EXPECT_TRUE(F.cbStretch.Checked);
  EXPECT_TRUE(F.cbSound.Checked);
  EXPECT_TRUE(F.cbMusic.Checked);
  EXPECT_FALSE(F.cbProportional.Checked);
  EXPECT_TRUE(F.cbProportional.Enabled);
  EXPECT_FALSE(F.CheckBox1.Checked);
  EXPECT_FALSE(F.tmrAnimEnabled);
  EXPECT_FALSE(FHost.TimerOn);
  EXPECT_EQ(F.lblTitleCaption, "Fixture Lake");
  EXPECT_EQ(F.lblDescCaption, "Two lines\r\nof description");
  ASSERT_NE(F.Project(), nullptr);
  EXPECT_EQ(F.Project()->Speed, 100);
  EXPECT_FALSE(FileExists(FIni)) << "opening must not create the settings file";

  // The background is stretched over all 243 x 180 pixels, proportions not kept.
  const TBitmap32& Back = F.Project()->Background;
  ASSERT_EQ(F.imgPreview.Width(), 243);
  ASSERT_EQ(F.imgPreview.Height(), 180);
  const struct {
    int32_t X, Y;
  } Probes[] = {{0, 0}, {242, 0}, {0, 179}, {242, 179}, {121, 90}, {60, 150}};
  // Nearest sampling of a smooth gradient: each probe is within a pixel's step of the
  // background point it stands for.
  auto Near = [](uint32_t A, uint32_t B) {
    // Each of the three low colour bytes may differ by at most 12. That absorbs nearest sampling
    // on the gradient and JPEG error.
    for (int Shift : {0, 8, 16}) {
      const int D = int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF);
      if (D > 12 || D < -12) return false;
    }
    return true;
  };
  for (const auto& P : Probes) {
    const int32_t SX = P.X * Back.Width() / 243, SY = P.Y * Back.Height() / 180;
    EXPECT_TRUE(Near(F.imgPreview.Pixel(P.X, P.Y), Back.Pixel(SX, SY)))
        << P.X << "," << P.Y << ": " << std::hex << F.imgPreview.Pixel(P.X, P.Y) << " vs " << Back.Pixel(SX, SY);
  }
  EXPECT_GE(FHost.Invalidations, 1);
}

// A stored speed snaps to a slider step: 55 becomes 50, 77 becomes 75 and 150 becomes 140. Values
// outside the range clamp to 10 or 500, "0x64" reads as 100, and unreadable text gives the default
// 100. Ticking Auto Preview keeps the speed, and OK writes the snapped value.
TEST_F(DialogTest, StoredSpeedPlacesTheSliderAndSetsTheProjectSpeed) {
  const struct {
    const char* Stored;
    int32_t Position;
    int32_t Speed;
  } Cases[] = {
      {"45", 3, 45},   {"10", 0, 10},       {"55", 4, 50},     {"500", 20, 500}, {"0x64", 10, 100},
      {"abc", 10, 100}, {"77", 7, 75},      {"150", 12, 140},  {"3", 0, 10},     {"100000", 20, 500},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Stored);
    WriteWhole(FIni, std::string("[Config]\r\nSpeed=") + C.Stored + "\r\n");
    TfmCOnfig& F = Open();
    EXPECT_EQ(F.tbSpeedPosition, C.Position);
    EXPECT_EQ(F.Project()->Speed, C.Speed);
    EXPECT_FALSE(F.tmrAnimEnabled);
    // Auto Preview runs the scene at that speed.
    F.SetChecked(F.CheckBox1, true);
    EXPECT_EQ(F.Project()->Speed, C.Speed);
    F.MyButton21Click();
    EXPECT_EQ(Stored().ReadInteger("Config", "Speed", -1), C.Speed);
    FForm.reset();
  }
}

// A speed the slider has no step for takes the nearest step, halfway the slower one; below the
// first and above the last the end steps.
TEST(DialogSpeed, AStoredSpeedTakesTheNearestStep) {
  const struct {
    int32_t Speed, Position;
  } Cases[] = {
      {10, 0},   {20, 1},   {45, 3},    {75, 7},    {100, 10},  {360, 18},  {500, 20},   // the steps
      {14, 0},   {16, 1},   {15, 0},    {40, 3},    {37, 2},    {38, 3},    {77, 7},     // between
      {78, 8},   {55, 4},   {56, 5},    {150, 12},  {151, 13},  {290, 17},  {300, 17},
      {301, 18}, {420, 18}, {421, 19},  {490, 19},  {491, 20},
      {9, 0},    {0, 0},    {-5, 0},    {INT32_MIN, 0},                                 // below
      {501, 20}, {100000, 20}, {INT32_MAX, 20},                                         // above
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Speed);
    EXPECT_EQ(TfmCOnfig::SpeedPositionOf(C.Speed), C.Position);
  }
}

// All five keys are written as numbers or 0/1 even when untouched. The dialog closes through one
// host call and Auto Preview ends unticked.
TEST_F(DialogTest, OkWritesAllFiveKeysEvenWhenNothingChanged) {
  WriteWhole(FIni, "[Config]\r\nSpeed=45\r\nMusic=0\r\n");
  TfmCOnfig& F = Open();
  F.MyButton21Click();
  const TIniStore Ini = Stored();
  EXPECT_EQ(Ini.ReadString("Config", "Speed", ""), "45");
  EXPECT_EQ(Ini.ReadString("Config", "Stretch", ""), "1");
  EXPECT_EQ(Ini.ReadString("Config", "Proportional", ""), "0");
  EXPECT_EQ(Ini.ReadString("Config", "Sound", ""), "1");
  EXPECT_EQ(Ini.ReadString("Config", "Music", ""), "0");
  EXPECT_TRUE(F.Closed());
  EXPECT_EQ(FHost.Closes, 1);
  EXPECT_FALSE(F.CheckBox1.Checked);
}

// Proportional is ticked before Stretch is unticked, so it ends greyed out but is still written as
// 1. Music keeps its default tick.
TEST_F(DialogTest, OkWritesTheControlsAsTheUserLeftThem) {
  TfmCOnfig& F = Open();
  F.SetChecked(F.cbProportional, true);
  F.SetChecked(F.cbStretch, false);
  F.SetChecked(F.cbSound, false);
  F.SetSpeedPosition(18);
  F.MyButton21Click();
  const TIniStore Ini = Stored();
  EXPECT_EQ(Ini.ReadInteger("Config", "Speed", -1), 360);
  EXPECT_FALSE(Ini.ReadBool("Config", "Stretch", true));
  EXPECT_TRUE(Ini.ReadBool("Config", "Proportional", false)) << "a greyed-out box keeps and writes its mark";
  EXPECT_FALSE(Ini.ReadBool("Config", "Sound", true));
  EXPECT_TRUE(Ini.ReadBool("Config", "Music", false));
}

// Unticking Stretch disables Proportional without changing its mark and makes one SetFocus call,
// to Panel1.
TEST_F(DialogTest, StretchGreysOutProportionalWithoutChangingItsMark) {
  TfmCOnfig& F = Open();
  F.SetChecked(F.cbProportional, true);
  FHost.Focus.clear();
  F.SetChecked(F.cbStretch, false);
  EXPECT_FALSE(F.cbProportional.Enabled);
  EXPECT_TRUE(F.cbProportional.Checked);
  ASSERT_EQ(FHost.Focus.size(), 1u);
  EXPECT_EQ(FHost.Focus[0], TConfigControl::Panel1);
  F.SetChecked(F.cbStretch, true);
  EXPECT_TRUE(F.cbProportional.Enabled);
  EXPECT_TRUE(F.cbProportional.Checked);
  // Setting a box to the mark it already has is not a click.
  FHost.Focus.clear();
  F.SetChecked(F.cbStretch, true);
  EXPECT_TRUE(FHost.Focus.empty());
}

// The greyed-out state is restored from the stored settings when the dialog opens, not only after
// a click.
TEST_F(DialogTest, StoredUntickedStretchOpensWithProportionalGreyedOut) {
  WriteWhole(FIni, "[Config]\r\nStretch=0\r\nProportional=1\r\n");
  TfmCOnfig& F = Open();
  EXPECT_FALSE(F.cbStretch.Checked);
  EXPECT_TRUE(F.cbProportional.Checked);
  EXPECT_FALSE(F.cbProportional.Enabled);
}

// Reset does nothing when the slider is already at position 10, and the preview keeps running.
// From any other position it returns to 10 and speed 100, and stops Auto Preview and its timer.
TEST_F(DialogTest, ResetAtTenChangesNothingElsewhereStopsThePreviewAndSetsOneHundred) {
  TfmCOnfig& F = Open();
  F.SetChecked(F.CheckBox1, true);
  ASSERT_TRUE(F.tmrAnimEnabled);
  F.SpeedButton6Click();
  EXPECT_TRUE(F.CheckBox1.Checked);
  EXPECT_TRUE(F.tmrAnimEnabled);
  EXPECT_EQ(F.tbSpeedPosition, 10);

  F.SetSpeedPosition(3);
  EXPECT_EQ(F.Project()->Speed, 45);
  F.SetChecked(F.CheckBox1, true);
  ASSERT_TRUE(F.tmrAnimEnabled);
  F.SpeedButton6Click();
  EXPECT_EQ(F.tbSpeedPosition, 10);
  EXPECT_EQ(F.Project()->Speed, 100);
  EXPECT_FALSE(F.CheckBox1.Checked);
  EXPECT_FALSE(F.tmrAnimEnabled);
  EXPECT_FALSE(FHost.TimerOn);
}

// The first run starts at 480 straight from the settings file. The second run starts at 100 and
// reaches 480 only through the slider (position 19). With the seed fixed again before each start,
// both runs must produce the same five frames.
TEST_F(DialogTest, SliderMoveStopsThePreviewAndAutoPreviewRestartsTheSceneAtTheNewSpeed) {
  // What a fresh start at 480 percent shows, frame by frame.
  WriteWhole(FIni, "[Config]\r\nSpeed=480\r\n");
  std::vector<TBitmap32> Expected(5);
  {
    TfmCOnfig& F = Open();
    // The seed is set again after Open, so random draws made while opening do not shift the
    // frames.
    SetFixedSeed(7);
    F.SetChecked(F.CheckBox1, true);
    for (TBitmap32& Frame : Expected) {
      F.tmrAnimTimer();
      Frame.Assign(F.imgPreview);
    }
    FForm.reset();
  }
  // If the water did not move, matching frames would prove nothing.
  ASSERT_FALSE(SameBitmap(Expected[0], Expected[4])) << "the fixture's water must move";
  fs::remove(FIni);

  TfmCOnfig& F = Open();
  SetFixedSeed(7);
  F.SetChecked(F.CheckBox1, true);
  FHost.TimerCalls.clear();
  for (int I = 0; I < 5; ++I) F.tmrAnimTimer();
  F.SetSpeedPosition(19);
  EXPECT_FALSE(F.CheckBox1.Checked);
  EXPECT_FALSE(F.tmrAnimEnabled);
  EXPECT_EQ(F.Project()->Speed, 480);
  // Nothing renders while the preview is stopped: the last frame stays.
  TBitmap32 Still;
  Still.Assign(F.imgPreview);
  F.tmrAnimTimer();
  EXPECT_TRUE(SameBitmap(Still, F.imgPreview));

  // Frames then follow one another as after the first start.
  FClock.Advance(100);
  SetFixedSeed(7);
  FHost.TimerCalls.clear();
  F.SetChecked(F.CheckBox1, true);
  // The timer is switched off and on, so its first tick comes a full interval later.
  EXPECT_EQ(FHost.TimerCalls, (std::vector<bool>{false, true}));
  for (size_t I = 0; I < Expected.size(); ++I) {
    F.tmrAnimTimer();
    EXPECT_TRUE(SameBitmap(F.imgPreview, Expected[I])) << "frame " << I;
  }
}

// Frames are at least 32 ms apart. The first frame at tick 100000 does not wait. Five ms later the
// recorded tick is First + 32, so it waited 27. After 50 more ms it is First + 82 with no wait.
// Across the wrap, 0xFFFFFFF0 plus 20 counts as 20 ms, so the tick lands at 0xFFFFFFF0 + 32, that
// is 0x10.
TEST_F(DialogTest, PreviewFramesArePacedThirtyTwoMillisecondsApart) {
  TfmCOnfig& F = Open();
  F.SetChecked(F.CheckBox1, true);
  F.tmrAnimTimer();  // PreviewLastTick was 0, long ago: no wait
  const uint32_t First = PreviewLastTick;
  EXPECT_EQ(First, FClock.GetTickCount());
  FClock.Advance(5);
  F.tmrAnimTimer();  // 5 ms after the previous frame: sleeps the other 27
  EXPECT_EQ(PreviewLastTick, First + 32);
  FClock.Advance(50);
  F.tmrAnimTimer();  // slower than the pace: no sleep
  EXPECT_EQ(PreviewLastTick, First + 82);

  // Across the wrap of the 32-bit tick counter.
  FClock.Set(0xFFFFFFF0u);
  PreviewLastTick = 0xFFFFFFF0u;
  FClock.Advance(20);
  F.tmrAnimTimer();
  EXPECT_EQ(PreviewLastTick, 0xFFFFFFF0u + 32u);
}

// Both ways out stop the preview and close once. The settings file stays byte for byte as it was,
// including its comment line and the unrelated [Other] section.
TEST_F(DialogTest, CancelAndTheCloseButtonLeaveTheSettingsFileAsItWas) {
  const std::string Before = "; mine\r\n[Config]\r\nSpeed=45\r\nSound=0\r\n[Other]\r\nx=1\r\n";
  for (const bool ByCancel : {true, false}) {
    SCOPED_TRACE(ByCancel ? "Cancel" : "close button");
    WriteWhole(FIni, Before);
    FHost = TRecordingHost();
    TfmCOnfig& F = Open();
    F.SetSpeedPosition(15);
    F.SetChecked(F.cbStretch, false);
    F.SetChecked(F.CheckBox1, true);
    if (ByCancel) {
      F.btnCancelClick();
    } else {
      F.Close();
    }
    EXPECT_TRUE(F.Closed());
    EXPECT_EQ(FHost.Closes, 1);
    EXPECT_FALSE(F.CheckBox1.Checked);
    EXPECT_FALSE(FHost.TimerOn);
    EXPECT_EQ(ReadWhole(FIni), Before);
    FForm.reset();
  }
}

// OK, Cancel and Close each remove every extracted file and the scene folder, even after a preview
// frame has run.
TEST_F(DialogTest, ClosingRemovesTheExtractedFilesAndTheSceneFolder) {
  for (const int Way : {0, 1, 2}) {
    SCOPED_TRACE(Way);
    TfmCOnfig& F = Open();
    const TSceneFiles Files = F.SceneFiles();
    ASSERT_FALSE(Files.FTempDir.empty());
    ASSERT_GE(Files.FResFiles.size(), 2u);
    for (const std::string& File : Files.FResFiles) ASSERT_TRUE(FileExists(File)) << File;
    F.SetChecked(F.CheckBox1, true);
    F.tmrAnimTimer();
    if (Way == 0) F.MyButton21Click();
    if (Way == 1) F.btnCancelClick();
    if (Way == 2) F.Close();
    ASSERT_TRUE(F.Closed());
    for (const std::string& File : Files.FResFiles) EXPECT_FALSE(FileExists(File)) << File;
    EXPECT_FALSE(DirectoryExists(Files.FTempDir));
    FForm.reset();
  }
}

// A folder at the settings path makes the write fail. The user sees "Unable to write to" and the
// path, the dialog stays open, and Auto Preview is already stopped. Once the folder is gone, OK
// writes the default speed 100 and closes.
TEST_F(DialogTest, AFailedWriteShowsTheMessageAndKeepsTheDialogOpen) {
  // A folder in the place of the settings file cannot be written as a file.
  fs::create_directory(FIni);
  TfmCOnfig& F = Open();
  F.SetChecked(F.CheckBox1, true);
  F.MyButton21Click();
  ASSERT_EQ(FHost.Messages.size(), 1u);
  EXPECT_EQ(FHost.Messages[0], "Unable to write to " + FIni);
  EXPECT_FALSE(F.Closed());
  EXPECT_EQ(FHost.Closes, 0);
  EXPECT_FALSE(F.CheckBox1.Checked) << "the preview is stopped before the write";
  EXPECT_FALSE(F.tmrAnimEnabled);

  // Once the way is clear, OK works.
  fs::remove(FIni);
  F.MyButton21Click();
  EXPECT_TRUE(F.Closed());
  EXPECT_EQ(Stored().ReadInteger("Config", "Speed", -1), 100);
}

// With no package or a broken project there is no scene. The preview stays empty, the description
// says why, and Auto Preview starts no timer. The settings still save (position 2 gives 30), and
// the scene folder is removed on close.
TEST_F(DialogTest, AProgramWithoutASceneStillEditsTheSettings) {
  const struct {
    const char* Name;
    std::string Content;
    std::string Caption;  // what the description says instead
  } Cases[] = {
      {"no package", "just a program, no scene attached", NoSceneText},
      {"broken project", ProgramWithBrokenProject(), std::string("No scene to show: ") + qmtest::BrokenProjectReason},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteWhole(FProgram, C.Content);
    fs::remove(FIni);
    FHost = TRecordingHost();
    TfmCOnfig& F = Open();
    EXPECT_FALSE(F.SceneReady());
    EXPECT_TRUE(F.imgPreview.Empty());
    EXPECT_EQ(F.lblDescCaption, C.Caption);
    EXPECT_TRUE(F.cbStretch.Checked);
    EXPECT_EQ(F.tbSpeedPosition, 10);

    F.SetChecked(F.CheckBox1, true);
    EXPECT_FALSE(FHost.TimerOn) << "no preview to run";
    F.tmrAnimTimer();
    EXPECT_TRUE(F.imgPreview.Empty());

    F.SetSpeedPosition(2);
    const std::string SceneDir = F.SceneFiles().FTempDir;
    F.MyButton21Click();
    EXPECT_TRUE(F.Closed());
    EXPECT_TRUE(FHost.Messages.empty());
    EXPECT_EQ(Stored().ReadInteger("Config", "Speed", -1), 30);
    EXPECT_FALSE(DirectoryExists(SceneDir));
    FForm.reset();
  }
}

// The description's label does not wrap: the bare program's text must come in lines it shows
// whole, and it must send the user on: to an installed scene and to the Studio.
TEST(NoSceneTextTest, FitsTheLabelAndNamesWhereScenesComeFrom) {
  const std::string Text = NoSceneText;
  std::vector<std::string> Lines;
  // The text is split at every '\n', including the part after the last one, so the final line is
  // measured too.
  for (size_t Start = 0;;) {
    const size_t End = Text.find('\n', Start);
    Lines.push_back(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (End == std::string::npos) break;
    Start = End + 1;
  }
  EXPECT_LE(Lines.size(), static_cast<size_t>(NoSceneMaxLines)) << Text;
  for (const std::string& Line : Lines) {
    EXPECT_LE(Line.size(), static_cast<size_t>(NoSceneMaxColumns)) << Line;
    EXPECT_FALSE(Line.empty()) << "an empty line wastes one of the label's few";
  }
  for (const char* Name : {"quillmere-lake", "qzstudio"}) EXPECT_NE(Text.find(Name), std::string::npos) << Name;
}

// A file sitting at the private base path means no scene folder can be made. Opening reports this
// once, and OK adds no second message. Stored settings still load (45 gives position 3) and save.
TEST_F(DialogTest, ASceneFolderThatCannotBeMadeIsReportedAndTheSettingsStillWork) {
  // A file where the folder of scene folders belongs.
  WriteWhole(FPrivateBase->Folder(), "in the way");
  WriteWhole(FIni, "[Config]\r\nSpeed=45\r\nSound=0\r\n");
  TfmCOnfig& F = Open();
  ASSERT_EQ(FHost.Messages.size(), 1u);
  EXPECT_FALSE(F.SceneReady());
  EXPECT_EQ(F.tbSpeedPosition, 3);
  EXPECT_FALSE(F.cbSound.Checked);
  F.SetChecked(F.CheckBox1, true);
  F.tmrAnimTimer();
  EXPECT_FALSE(FHost.TimerOn);
  F.SetChecked(F.cbSound, true);
  F.MyButton21Click();
  EXPECT_TRUE(F.Closed());
  EXPECT_EQ(FHost.Messages.size(), 1u);
  EXPECT_TRUE(Stored().ReadBool("Config", "Sound", false));
  EXPECT_EQ(Stored().ReadInteger("Config", "Speed", -1), 45);
}

}  // namespace
}  // namespace qm
