/*
 * Drives the standalone saver and player window, TfmStndAlneScr, through the headless host,
 * recording audio and fake clock that TFormTestBase provides, and checks what they record. Each
 * test builds a program with MakeProgram and may write its settings with WriteSettingsFor. It then
 * shows the program and either pumps the host with RunLoop or steps AppIdle directly. In these
 * tests a .scr name shows full screen and closes on input, an .exe name shows a window that
 * ignores input, and the wallpaper flag keeps full screen while ignoring input and audio. Loops
 * that show a form on each pass destroy it and reset Form before the next pass.
 */
#include "app/FStndAlneScr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "app/uFormTestBase.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

using SaverWindowTest = TFormTestBase;

// Full screen placement: where the frame lands and that the border stays black.
TEST_F(SaverWindowTest, FullScreenOffsets) {
  // Scene size, fit settings, and the expected fitted frame size and draw position on the 1024x768
  // screen.
  struct TCase {
    int32_t SceneW, SceneH;
    bool Stretch, Proportional;
    int32_t FrameW, FrameH, X, Y;
  };
  // Unscaled frames are centred: 800x600 lands at ((1024-800)/2, (768-600)/2) = (112, 84), and
  // 1280x1024 lands at (-128, -128), cut on every side. Stretched without proportion, 800x600
  // fills 1024x768. Kept proportional, 800x400 scales by 1024/800 to 1024x512 and is centred at y
  // = (768-512)/2 = 128.
  const TCase Cases[] = {
      {800, 600, false, false, 800, 600, 112, 84},
      {1280, 1024, false, false, 1280, 1024, -128, -128},
      {800, 600, true, false, 1024, 768, 0, 0},
      {800, 400, true, true, 1024, 512, 0, 128},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.SceneW << "x" << C.SceneH << " stretch " << C.Stretch << " prop "
                                    << C.Proportional);
    TFixtureScene Scene;
    Scene.Width = C.SceneW;
    Scene.Height = C.SceneH;
    Scene.Color = Color32(200, 100, 50);
    const std::string Program = MakeProgram("Lake.scr", Scene);
    // Only the stretch and proportional flags vary here; later tests show the fourth and fifth
    // flags switching sound and music.
    WriteSettingsFor(Program, {100, C.Stretch, C.Proportional, true, false});
    TfmStndAlneScr& W = Show(Program);
    ASSERT_FALSE(W.WindowedMode());
    EXPECT_TRUE(Host->FFullScreen);
    EXPECT_TRUE(Host->FTopmost);
    EXPECT_FALSE(Host->FCursorVisible);
    // Full screen, the window covers the whole screen whether the frame is smaller or larger than
    // it.
    EXPECT_EQ(Host->FBounds, (TRect{0, 0, 1024, 768}));
    // Other monitors fit the frames by the same settings.
    EXPECT_TRUE(Host->FFitKnown);
    EXPECT_EQ(Host->FFitStretch, C.Stretch);
    EXPECT_EQ(Host->FFitProportional, C.Proportional);
    // The background holds the fitted frame, so it already has the fitted size before anything is
    // drawn.
    ASSERT_EQ(W.Project()->Background.Width(), C.FrameW);
    ASSERT_EQ(W.Project()->Background.Height(), C.FrameH);
    // One loop pass draws exactly one frame, and the host records where it was drawn.
    Host->RunLoop(1);
    ASSERT_EQ(Host->Draws, 1);
    EXPECT_EQ(Host->LastDrawX, C.X);
    EXPECT_EQ(Host->LastDrawY, C.Y);
    // Inside the frame the scene's colour, outside it the window's black.
    const int32_t InX = std::max(C.X, 0), InY = std::max(C.Y, 0);
    // Bits 16 to 23 of the pixel are compared, within 4, with the 200 passed first to Color32.
    EXPECT_NEAR(static_cast<int>((Host->Screen.Pixel(InX, InY) >> 16) & 0xFF), 200, 4);
    // Only a positive offset leaves a border to test; the 1280x1024 and stretched cases have none.
    if (C.X > 0) {
    EXPECT_EQ(Host->Screen.Pixel(C.X - 1, InY), 0u);
  }
    if (C.Y > 0) {
      EXPECT_EQ(Host->Screen.Pixel(InX, C.Y - 1), 0u);
    }
    EXPECT_EQ(Host->FCaption, "Fixture");
    Form.reset();
  }
}

// The saver and the player never take the water back to the background, so the water is
// written over the background itself: no full-size water picture of the engine's own, and
// the frames shown are still the scene's.
TEST_F(SaverWindowTest, TheWaterIsWrittenOverTheBackground) {
  // The rule is checked for the saver name and for the player name alike.
  for (const char* Name : {"Lake.scr", "LAKE.EXE"}) {
    SCOPED_TRACE(Name);
    TFixtureScene Scene;
    Scene.Width = 64;
    Scene.Height = 48;
    Scene.Color = Color32(200, 100, 50);
    const std::string Program = MakeProgram(Name, Scene);
    TfmStndAlneScr& W = Show(Program);
    ASSERT_NE(W.Engine(), nullptr);
    ASSERT_FALSE(W.Project()->Background.Empty());
    // An empty WaterBitmap on the engine shows that no separate full-size water picture was made,
    // while the project's Background is filled.
    EXPECT_TRUE(W.Engine()->WaterBitmap.Empty());
    Host->RunLoop(2);
    EXPECT_GT(Host->Draws, 0);
    // Probing the centre works at whatever size the screen bitmap has, windowed or full screen.
    EXPECT_NEAR(static_cast<int>((Host->Screen.Pixel(Host->Screen.Width() / 2, Host->Screen.Height() / 2) >> 16) & 0xFF),
                200, 4);
    // PostClose closes the window in both modes, while input would close only the full-screen
    // saver.
    Host->PostClose();
    Host->RunLoop(1);
    EXPECT_TRUE(Host->Closed());
    W.FormDestroy();
    Form.reset();
  }
}

// Mouse movement closes the saver only after it has ignored five moves and taken the next as a
// reference. It then closes only when a move lands 3 or more pixels from the previous one on some
// axis.
TEST_F(SaverWindowTest, MouseRulesInFullScreen) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<int32_t, int32_t>> Moves;
    bool Closes;
  };
  // Five moves with large jumps, all ignored; the cases below append their own moves after these.
  std::vector<std::pair<int32_t, int32_t>> Ignored = {{0, 0}, {500, 500}, {900, 10}, {3, 700}, {400, 400}};
  auto After = [&](std::vector<std::pair<int32_t, int32_t>> More) {
    auto All = Ignored;
    All.insert(All.end(), More.begin(), More.end());
    return All;
  };
  std::vector<std::pair<int32_t, int32_t>> SlowDrag;
  // Each step moves 2 pixels in x and flips y by 2, so no step reaches 3 pixels even though x
  // travels from 10 to 408. That it never closes shows each move is measured from the one before,
  // not from the first.
  for (int i = 0; i < 200; ++i) SlowDrag.push_back({10 + 2 * i, 10 + (i % 2) * 2});
  // After the {10,10} reference, {12,8} is 2 and 2 away and stays open, {13,10} is 3 in x and
  // closes, and {10,7} is 3 in y and closes.
  const TCase Cases[] = {
      {"five ignored moves", Ignored, false},
      {"first counted move only sets the reference", After({{10, 10}}), false},
      {"two pixels in both directions", After({{10, 10}, {12, 8}}), false},
      {"three pixels in x", After({{10, 10}, {13, 10}}), true},
      {"three pixels in y", After({{10, 10}, {10, 7}}), true},
      {"slow drag never closes", After(SlowDrag), false},
  };
  const std::string Program = MakeProgram("Lake.scr", TFixtureScene{});
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Show(Program);
    // All the moves are queued first and delivered by a single loop pass.
    for (auto [X, Y] : C.Moves) Host->PostMouseMove(X, Y);
    Host->RunLoop(1);
    EXPECT_EQ(Host->Closed(), C.Closes);
    if (Host->Closed()) {
    // A close caused by the mouse leaves Tag at -1, as the key close does in a later test.
    EXPECT_EQ(Form->Tag(), -1);
  }
    // A form that stayed open is closed by hand, so FormDestroy always follows a close.
    if (!Host->Closed()) Form->FormClose();
    Form->FormDestroy();
    Form.reset();
  }
}

TEST_F(SaverWindowTest, WindowedSceneLargerThanTheWorkAreaIsShrunkInsideIt) {
  TFixtureScene Scene;
  Scene.Width = 2048;
  Scene.Height = 1200;
  // A panel takes the bottom 40 rows of a 1024x768 screen.
  WorkArea = TRect{0, 0, 1024, 728};
  TfmStndAlneScr& W = Show(MakeProgram("Big.exe", Scene));
  ASSERT_TRUE(W.WindowedMode());
  // The host's window frame is 8 wide (1024 - 1016) and 30 high (625 - 595). The 2048x1200 scene
  // cannot fit in 1024x728, so the window takes the full width with a client 1016 wide. 1016 *
  // 1200 / 2048 = 595.3 gives a 595-row client and a 625-row window, centred at top (728 - 625) /
  // 2 = 51.
  EXPECT_EQ(Host->FBounds, (TRect{0, 51, 1024, 676}));
  // The client area keeps the scene's shape, and the frames fill it.
  EXPECT_EQ(Host->ClientWidth(), 1016);
  EXPECT_EQ(Host->ClientHeight(), 595);
  Host->RunLoop(2);
  EXPECT_FALSE(Host->Closed());
  EXPECT_EQ(Host->Screen.Width(), 1016);
  // The last client pixel is drawn, so the frame reaches the client's bottom-right corner.
  EXPECT_NE(Host->Screen.Pixel(1015, 594), 0u);
  Host->PostClose();
  Host->RunLoop(1);
  EXPECT_TRUE(Host->Closed());
}

TEST_F(SaverWindowTest, AnyKeyOrButtonClosesFullScreen) {
  const std::string Program = MakeProgram("Lake.scr", TFixtureScene{});
  for (bool Key : {true, false}) {
    Show(Program);
    // Two frames run first, so the saver is up and drawing before the single key or button
    // arrives.
    Host->RunLoop(2);
    ASSERT_FALSE(Host->Closed());
    Key ? Host->PostKeyDown() : Host->PostMouseDown();
    Host->RunLoop(1);
    EXPECT_TRUE(Host->Closed()) << (Key ? "key" : "button");
    Form->FormDestroy();
    Form.reset();
  }
}

TEST_F(SaverWindowTest, WindowedIgnoresInputAndScalesToTheClientArea) {
  TFixtureScene Scene;
  Scene.Width = 320;
  Scene.Height = 200;
  const std::string Program = MakeProgram("LAKE.EXE", Scene);
  TfmStndAlneScr& W = Show(Program);
  ASSERT_TRUE(W.WindowedMode());
  EXPECT_FALSE(Host->FFullScreen);
  EXPECT_FALSE(Host->FTopmost);
  EXPECT_TRUE(Host->FCursorVisible);
  // In windowed mode, no fit settings are given for other monitors.
  EXPECT_FALSE(Host->FFitKnown);
  // Centred, outer bounds the scene's size; the stretch setting fits to the client area.
  EXPECT_EQ(Host->FBounds, (TRect{352, 284, 672, 484}));
  EXPECT_EQ(W.Project()->Background.Width(), 320 - THeadlessHost::FrameW);
  // Moves, a key and a button are all sent, and none of them closes the window.
  for (int i = 0; i < 10; ++i) Host->PostMouseMove(i * 50, i * 40);
  Host->PostKeyDown();
  Host->PostMouseDown();
  Host->RunLoop(3);
  EXPECT_FALSE(Host->Closed());
  // Windowed frames are drawn at the client origin.
  EXPECT_EQ(Host->LastDrawX, 0);
  EXPECT_EQ(Host->LastDrawY, 0);

  // A resize stretches the frame to the new client area without refitting the scene.
  Host->SetBounds(0, 0, 808, 630);
  Host->RunLoop(1);
  // An 808x630 window minus its frame leaves an 800x600 client. The screen bitmap follows at 800
  // wide while the background keeps its fitted width, so the frame is stretched when drawn.
  EXPECT_EQ(Host->Screen.Width(), 800);
  EXPECT_EQ(W.Project()->Background.Width(), 320 - THeadlessHost::FrameW);
  EXPECT_NE(Host->Screen.Pixel(799, 599), 0u);

  Host->PostClose();
  Host->RunLoop(1);
  EXPECT_TRUE(Host->Closed());
}

TEST_F(SaverWindowTest, WallpaperIsFullScreenBelowSilentAndKeepsRunningOnInput) {
  TFixtureScene Scene;
  // The two sound slots and the music flag would all play if audio were allowed.
  Scene.Sounds = {{".wav", 0, 0, 0}, {".wav", 2, 0, 0}};
  Scene.Music = true;
  // Whatever the program's name, and with sound and music on in its settings.
  for (const char* Name : {"Lake.scr", "Lake.exe"}) {
    SCOPED_TRACE(Name);
    const std::string Program = MakeProgram(Name, Scene);
    // Sound and music are both switched on in the settings, yet no audio call is expected.
    WriteSettingsFor(Program, {100, true, false, true, true});
    // Audio's record persists across passes, so it is cleared before each show.
    Audio.Calls.clear();
    // The final true passed to Show selects the wallpaper mode this test is named for.
    TfmStndAlneScr& W = Show(Program, 1024, 768, true);
    EXPECT_FALSE(W.WindowedMode());
    EXPECT_TRUE(Host->FFullScreen);
    // Unlike the saver, the wallpaper is not topmost and keeps the cursor visible.
    EXPECT_FALSE(Host->FTopmost);
    EXPECT_TRUE(Host->FCursorVisible);
    EXPECT_TRUE(Host->FFitKnown);
    for (int i = 0; i < 10; ++i) Host->PostMouseMove(i * 50, i * 40);
    Host->PostKeyDown();
    Host->PostMouseDown();
    // After input of every kind, twenty passes run and the window stays open.
    Host->RunLoop(20);
    EXPECT_FALSE(Host->Closed());
    EXPECT_GT(Host->Draws, 0);
    EXPECT_TRUE(Audio.Calls.empty());
    Host->PostClose();
    Host->RunLoop(1);
    EXPECT_TRUE(Host->Closed());
    W.FormDestroy();
    Form.reset();
  }
}

TEST_F(SaverWindowTest, CloseDeletesExtractedFilesThenDestroyRemovesTheFolder) {
  TFixtureScene Scene;
  Scene.Sounds = {{".wav", 0, 0, 0}, {".wav", 2, 5, 0}};
  Scene.Music = true;
  const std::string Program = MakeProgram("Lake.scr", Scene);
  TfmStndAlneScr& W = Show(Program);
  const std::string Folder = W.Scene().FTempDir;
  // The temporary folder is SceneRoot plus the program's file name, so each program name gets its
  // own folder.
  EXPECT_EQ(Folder, SceneRoot() + "/Lake.scr/");
  // Both sound slots and the project file are extracted while showing.
  ASSERT_TRUE(fs::exists(Folder + "sound0.wav"));
  ASSERT_TRUE(fs::exists(Folder + "sound1.wav"));
  ASSERT_TRUE(fs::exists(W.Scene().FProjectFile));
  const std::string ProjectFile = W.Scene().FProjectFile;

  Host->RunLoop(2);
  Host->PostKeyDown();
  Host->RunLoop(1);
  ASSERT_TRUE(Host->Closed());
  // The close sets Tag to -1, removes the idle handler, shows the cursor again, releases the
  // project and deletes the extracted files.
  EXPECT_EQ(W.Tag(), -1);
  EXPECT_FALSE(Host->HasIdleHandler());
  EXPECT_TRUE(Host->FCursorVisible);
  EXPECT_EQ(W.Project(), nullptr);
  EXPECT_FALSE(fs::exists(Folder + "sound0.wav"));
  EXPECT_FALSE(fs::exists(Folder + "sound1.wav"));
  EXPECT_FALSE(fs::exists(ProjectFile));
  // The header file outlives the close and is removed only with its folder in FormDestroy.
  EXPECT_TRUE(fs::exists(Folder + "QZHeader.dat"));  // goes with the folder at the end
  // The music is closed once, player 0 is no longer playing, and the last audio call is a Stop.
  EXPECT_EQ(Audio.CountOf(TAudioCall::MusicClose), 1);
  EXPECT_FALSE(Audio.IsPlaying(0));
  EXPECT_EQ(Audio.Calls.back().Kind, TAudioCall::Stop);

  W.FormDestroy();
  EXPECT_FALSE(fs::exists(Folder));
}

TEST_F(SaverWindowTest, CloseDuringASoundStartEndsTheFrameStep) {
  TFixtureScene Scene;
  // Both slots are zero-interval slots, so both would start within the same step.
  Scene.Sounds = {{".wav", 2, 0, 0}, {".wav", 2, 0, 0}};
  const std::string Program = MakeProgram("Lake.scr", Scene);
  Show(Program);
  const int DrawsBefore = Host->Draws;
  const int StartsBefore = Audio.CountOf(TAudioCall::Volume);
  Host->PostKeyDown();  // delivered while the first sound start dispatches messages
  // AppIdle answers true where a close ended the step, against false for the normal steps in the
  // pacing test.
  EXPECT_TRUE(Form->AppIdle());
  EXPECT_TRUE(Host->Closed());
  // The ended step draws no frame and makes just one more Volume call, so the second slot's start
  // never happened.
  EXPECT_EQ(Host->Draws, DrawsBefore);
  EXPECT_EQ(Audio.CountOf(TAudioCall::Volume), StartsBefore + 1);
  Form->FormDestroy();
}

// Whole seconds after showing at which each player was asked to play, over Seconds.
std::map<int, std::vector<int>> PlayTimes(TfmStndAlneScr& W, THeadlessAudio& Audio, TFakeClock& Clock, int Seconds) {
  // Maps a player index to the seconds of its Volume calls; a Volume call is taken as a play here.
  std::map<int, std::vector<int>> Times;
  // Seen is the index of the first call not yet read, so each call is counted once, at the second
  // in which it first appears.
  size_t Seen = 0;
  auto Collect = [&](int T) {
    for (; Seen < Audio.Calls.size(); ++Seen)
      if (Audio.Calls[Seen].Kind == TAudioCall::Volume) Times[Audio.Calls[Seen].Player].push_back(T);
  };
  // Second 0 collects the calls made while the window was shown.
  Collect(0);
  for (int T = 1; T <= Seconds; ++T) {
    // Each second advances the fake clock by 1000 ms and runs one UpdateSounds, the step that
    // schedules plays.
    Clock.Advance(1000);
    W.UpdateSounds();
    Collect(T);
  }
  return Times;
}

TEST_F(SaverWindowTest, SoundSchedule) {
  TFixtureScene Scene;
  // The expectations show the second field choosing the kind: 0 is continuous, 1 is a random gap
  // bounded by the two numbers in either order, and 2 is a fixed gap.
  Scene.Sounds = {{".wav", 0, 0, 0},   {".wav", 1, 10, 20}, {".wav", 1, 20, 10},
                  {".wav", 1, 15, 15}, {".wav", 2, 30, 0},  {".wav", 2, 0, 0}};
  const std::string Program = MakeProgram("Lake.scr", Scene);
  TfmStndAlneScr& W = Show(Program);
  auto Times = PlayTimes(W, Audio, *Clock, 100);

  EXPECT_EQ(Times[0], std::vector<int>{0});  // continuous: started once, when shown
  for (const TAudioCall& C : Audio.Calls)
    if (C.Kind == TAudioCall::Start || C.Kind == TAudioCall::Continue) {
    // Only player 0, the continuous slot, is asked to loop.
    EXPECT_EQ(C.Loop, C.Player == 0);
  }
  for (int Player : {1, 2}) {
    SCOPED_TRACE(Player);
    // Gaps of at most 19 seconds over 100 seconds guarantee at least 5 plays.
    ASSERT_GE(Times[Player].size(), 5u);
    int Previous = 0;
    for (int T : Times[Player]) {
      // The first gap is measured from the show, since Previous starts at 0.
      EXPECT_GE(T - Previous, 10);
      EXPECT_LE(T - Previous, 19);
      Previous = T;
    }
  }
  EXPECT_NE(Times[1], Times[2]);  // each slot draws its own intervals
  // Equal bounds of 15 leave one choice, so the plays come every 15 seconds and the first waits a
  // full interval rather than starting at the show.
  EXPECT_EQ(Times[3], (std::vector<int>{15, 30, 45, 60, 75, 90}));
  // A fixed 30-second gap plays at 30, 60 and 90.
  EXPECT_EQ(Times[4], (std::vector<int>{30, 60, 90}));
  EXPECT_EQ(Times[5].size(), 101u);  // zero interval: at show and at every step
}

TEST_F(SaverWindowTest, SlotWithoutItsFileKeepsLaterSlotsOnTheirSounds) {
  TFixtureScene Scene;
  // The false fifth field leaves slot 0 without its file.
  Scene.Sounds = {{".wav", 0, 0, 0, false}, {".wav", 0, 0, 0}};
  const std::string Program = MakeProgram("Lake.scr", Scene);
  TfmStndAlneScr& W = Show(Program);
  EXPECT_FALSE(W.SoundStates()[0].Loaded);
  EXPECT_TRUE(W.SoundStates()[1].Loaded);
  // Only slot 1's file is loaded.
  ASSERT_EQ(Audio.CountOf(TAudioCall::Load), 1);
  EXPECT_EQ(Audio.CountOf(TAudioCall::Start, 0), 1);  // slot 1's sound is the player's first
  EXPECT_NE(Audio.Calls[0].File.find("sound1.wav"), std::string::npos);
}

TEST_F(SaverWindowTest, SoundOffPlaysNothing) {
  TFixtureScene Scene;
  Scene.Sounds = {{".wav", 0, 0, 0}, {".wav", 2, 0, 0}};
  const std::string Program = MakeProgram("Lake.scr", Scene);
  // With the fourth and fifth flags off, neither the loop nor the schedule steps makes any audio
  // call.
  WriteSettingsFor(Program, {100, true, false, false, false});
  TfmStndAlneScr& W = Show(Program);
  Host->RunLoop(20);
  PlayTimes(W, Audio, *Clock, 5);
  EXPECT_TRUE(Audio.Calls.empty());
}

TEST_F(SaverWindowTest, MusicPlaysOnceWhenHeaderOrSettingSaysSo) {
  struct TCase {
    bool HeaderMusic;
    std::optional<bool> Setting;
    bool Plays;
  };
  // With no setting the header's music flag decides, and a setting of false overrides a header
  // that says true.
  const TCase Cases[] = {{true, std::nullopt, true}, {false, std::nullopt, false}, {true, false, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.HeaderMusic << " " << C.Setting.value_or(-1));
    TFixtureScene Scene;
    Scene.Music = C.HeaderMusic;
    const std::string Program = MakeProgram("Lake.scr", Scene);
    // A settings file from one pass would carry over to the next, since the program name stays the
    // same. It is therefore removed first and written only when the case has a setting.
    fs::remove(GetSettingsFileName(Program));
    if (C.Setting) WriteSettingsFor(Program, {100, true, false, true, *C.Setting});
    Audio.Calls.clear();
    TfmStndAlneScr& W = Show(Program);
    Host->RunLoop(30);
    ASSERT_EQ(Audio.CountOf(TAudioCall::MusicOpen), C.Plays ? 1 : 0);
    if (C.Plays) {
    // The music open is the first audio call, and it opens music.mid in the scene's temporary
    // folder.
    EXPECT_EQ(Audio.Calls[0].File, W.Scene().FTempDir + "music.mid");
  }
    W.FormClose();
    W.FormDestroy();
    Form.reset();
  }
}

TEST_F(SaverWindowTest, PacingKeepsFramesAt32Ms) {
  const std::string Program = MakeProgram("Lake.scr", TFixtureScene{});
  TfmStndAlneScr& W = Show(Program);
  const uint32_t Start = Clock->GetTickCount();
  EXPECT_FALSE(W.AppIdle());
  EXPECT_EQ(Clock->GetTickCount(), Start);  // the first step never sleeps
  Clock->Advance(10);
  EXPECT_FALSE(W.AppIdle());
  // After a 10 ms step the loop sleeps the remaining 22 ms, so the clock reads Start + 32.
  EXPECT_EQ(Clock->GetTickCount(), Start + 32);
  Clock->Advance(50);  // a slow step is not followed by a sleep
  EXPECT_FALSE(W.AppIdle());
  // The third step took 50 ms, more than 32, so the clock stays at 32 + 50 = 82.
  EXPECT_EQ(Clock->GetTickCount(), Start + 82);
}

TEST_F(SaverWindowTest, MissingSceneShowsABlackWindowAndLeavesNoFile) {
  for (const char* Name : {"Empty.exe", "Empty.scr"}) {
    SCOPED_TRACE(Name);
    // A file holding only this text carries no scene package.
    std::ofstream(Dir / Name) << "a program without a package";
    TfmStndAlneScr& W = Show((Dir / Name).string());
    if (W.WindowedMode()) {
    // Windowed, the window is a black 640x480 one centred on the 1024x768 screen.
    EXPECT_EQ(Host->FBounds, (TRect{192, 144, 832, 624}));
  }
    // The player has a person in front of it to tell why; the saver stays black and silent.
    EXPECT_EQ(Host->Messages, W.WindowedMode() ? std::vector<std::string>{"No scene to show: the program carries no project"}
                                               : std::vector<std::string>{});
    Host->RunLoop(5);
    EXPECT_FALSE(Host->Closed());
    EXPECT_EQ(Host->Draws, 0);
    // Each mode is closed in the way it listens for a close.
    W.WindowedMode() ? Host->PostClose() : Host->PostKeyDown();
    Host->RunLoop(1);
    EXPECT_TRUE(Host->Closed());
    W.FormDestroy();
    Form.reset();
    // Nothing is left under the scene root after the destroy.
    EXPECT_TRUE(fs::is_empty(SceneRoot()));
  }
}

TEST_F(SaverWindowTest, SceneFolderThatCannotBeMadeLeavesTheWindowBlackAndClosable) {
  const std::string Program = MakeProgram("Lake.scr", TFixtureScene{});
  fs::create_directories(SceneRoot());
  // owner_all replaces the root's permission bits with full owner rights, so the blocking file can
  // be written there.
  fs::permissions(SceneRoot(), fs::perms::owner_all);
  // A regular file at the path the scene folder needs makes creating the folder fail.
  std::ofstream(SceneRoot() + "/Lake.scr") << "a file where the folder would go";
  Show(Program);
  // With no idle handler no frames run, yet the window keeps full-screen bounds, a key closes it,
  // destroying throws nothing and the blocking file stays in place.
  EXPECT_FALSE(Host->HasIdleHandler());
  EXPECT_EQ(Host->FBounds, (TRect{0, 0, 1024, 768}));
  Host->PostKeyDown();
  Host->RunLoop(1);
  EXPECT_TRUE(Host->Closed());
  EXPECT_NO_THROW(Form->FormDestroy());
  EXPECT_TRUE(fs::is_regular_file(SceneRoot() + "/Lake.scr"));
}

TEST_F(SaverWindowTest, ThePlayerSaysWhyItHasNoScene) {
  const std::string Player = MakeProgram("Lake.exe", TFixtureScene{});
  fs::create_directories(SceneRoot());
  fs::permissions(SceneRoot(), fs::perms::owner_all);
  std::ofstream(SceneRoot() + "/Lake.exe") << "a file where the folder would go";
  Show(Player);
  ASSERT_EQ(Host->Messages.size(), 1u);
  // The message names the program whose folder could not be made.
  EXPECT_NE(Host->Messages[0].find("Lake.exe"), std::string::npos) << Host->Messages[0];
  Form.reset();

  // Here the package is present but its project is broken, and the message is BrokenProjectReason
  // after the fixed prefix.
  qmtest::WriteFileBytes((Dir / "Broken.exe").string(), qmtest::MakeProgramWithBrokenProject());
  Show((Dir / "Broken.exe").string());
  EXPECT_EQ(Host->Messages, std::vector<std::string>{std::string("No scene to show: ") + qmtest::BrokenProjectReason});
}

// Shown as the real program shows it: the sound device, the sounds and the music wait for the
// first frame.
class SaverSoundsLaterTest : public TFormTestBase {
 protected:
  // Builds a 1024x768 host and the form by hand, so SoundsAfterFirstFrame is set before the form
  // is attached, created and shown.
  TfmStndAlneScr& ShowSoundsLater(const std::string& Program) {
    Host = std::make_unique<THeadlessHost>(1024, 768);
    Form = std::make_unique<TfmStndAlneScr>(*Host, Audio, Program);
    Form->SetSoundsAfterFirstFrame(true);
    Host->Attach(Form.get());
    Form->FormCreate();
    Form->FormShow();
    return *Form;
  }
};

TEST_F(SaverSoundsLaterTest, SoundsAndMusicStartRightAfterTheFirstFrame) {
  struct TCase {
    bool Sound, Music;
  };
  // All four on/off combinations of the sound and music settings.
  for (const TCase C : {TCase{true, true}, TCase{true, false}, TCase{false, true}, TCase{false, false}}) {
    SCOPED_TRACE(testing::Message() << "sound " << C.Sound << " music " << C.Music);
    TFixtureScene Scene;
    Scene.Sounds = {{".wav", 0, 0, 0}, {".wav", 2, 0, 0}, {".wav", 1, 10, 20}};
    Scene.Music = true;
    const std::string Program = MakeProgram("Lake.scr", Scene);
    WriteSettingsFor(Program, {100, true, false, C.Sound, C.Music});
    Audio.Calls.clear();
    // PlayersCreated is not cleared together with Calls, so both are reset on each pass.
    Audio.PlayersCreated = 0;
    TfmStndAlneScr& W = ShowSoundsLater(Program);
    // Nothing of the sound device before the first frame.
    EXPECT_TRUE(Audio.Calls.empty());
    EXPECT_EQ(Audio.PlayersCreated, 0);
    EXPECT_EQ(Host->Draws, 0);

    // The first AppIdle draws the first frame and then brings up the sound device, sounds and
    // music.
    EXPECT_FALSE(W.AppIdle());
    EXPECT_EQ(Host->Draws, 1);
    // With sound on, eight players are created and all three slots are loaded; with it off, none
    // are.
    EXPECT_EQ(Audio.PlayersCreated, C.Sound ? 8 : 0);
    EXPECT_EQ(Audio.CountOf(TAudioCall::Load), C.Sound ? 3 : 0);
    EXPECT_EQ(Audio.CountOf(TAudioCall::MusicOpen), C.Music ? 1 : 0);
    // The continuous slot and the zero-interval one start with that frame; the random one waits.
    EXPECT_EQ(Audio.CountOf(TAudioCall::Start, 0), C.Sound ? 1 : 0);
    EXPECT_EQ(Audio.CountOf(TAudioCall::Start, 1), C.Sound ? 1 : 0);
    EXPECT_EQ(Audio.CountOf(TAudioCall::Start, 2), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(W.SoundStates()[static_cast<size_t>(i)].Loaded, C.Sound) << i;

    // Set up once: later frames load nothing more and open no more music.
    Clock->Advance(32);
    EXPECT_FALSE(W.AppIdle());
    EXPECT_EQ(Audio.CountOf(TAudioCall::Load), C.Sound ? 3 : 0);
    EXPECT_EQ(Audio.CountOf(TAudioCall::MusicOpen), C.Music ? 1 : 0);
    Host->PostKeyDown();
    Host->RunLoop(1);
    EXPECT_TRUE(Host->Closed());
    W.FormDestroy();
    Form.reset();
  }
}

TEST_F(SaverSoundsLaterTest, CloseWhileTheSoundsLoadClosesAtOnce) {
  TFixtureScene Scene;
  Scene.Sounds = {{".wav", 0, 0, 0}, {".wav", 2, 0, 0}};
  Scene.Music = true;
  const std::string Program = MakeProgram("Lake.scr", Scene);
  TfmStndAlneScr& W = ShowSoundsLater(Program);
  const std::string Folder = W.Scene().FTempDir;
  Host->PostKeyDown();  // served before the first sound is loaded
  // The step ends with true, as closed, after drawing the first frame and before loading any
  // sound.
  EXPECT_TRUE(W.AppIdle());
  EXPECT_TRUE(Host->Closed());
  EXPECT_EQ(W.Tag(), -1);
  EXPECT_EQ(Host->Draws, 1);
  EXPECT_EQ(Audio.CountOf(TAudioCall::Load), 0);
  EXPECT_EQ(Audio.CountOf(TAudioCall::Start), 0);
  // The music opened just before is closed again.
  EXPECT_EQ(Audio.CountOf(TAudioCall::MusicOpen), 1);
  EXPECT_EQ(Audio.CountOf(TAudioCall::MusicClose), 1);
  // The close deletes the extracted sounds, and FormDestroy then removes the folder.
  EXPECT_FALSE(fs::exists(Folder + "sound0.wav"));
  W.FormDestroy();
  EXPECT_FALSE(fs::exists(Folder));
}

// A window that is up while the scene loads serves a key there: the loading stops at the next
// step, nothing more of the scene is made, and the close completes as any other; a host that
// does not ask for it gets the key after the loading, as before.
TEST_F(SaverWindowTest, KeyWhileTheSceneLoadsEndsTheLoading) {
  // True serves the key during loading, while false leaves it queued. The two names give each pass
  // its own scene folder.
  for (const bool Serve : {true, false}) {
    const std::string Program = MakeProgram(Serve ? "Lake.scr" : "Pond.scr", TFixtureScene());
    Host = std::make_unique<THeadlessHost>(1024, 768);
    Form = std::make_unique<TfmStndAlneScr>(*Host, Audio, Program);
    Form->SetInputWhileLoading(Serve);
    Host->Attach(Form.get());
    Form->FormCreate();
    Host->PostKeyDown();  // pressed as the window appeared, before the scene is loaded
    Form->FormShow();
    const std::string Folder = Form->Scene().FTempDir;
    // When the key is served, FormShow returns closed, with no idle handler and Tag -1. When it is
    // not, the form is still open with its idle handler.
    EXPECT_EQ(Host->Closed(), Serve) << Serve;
    EXPECT_EQ(Host->HasIdleHandler(), !Serve) << Serve;
    EXPECT_EQ(Form->Tag() == -1, Serve) << Serve;
    if (!Serve) {
      Host->ProcessMessages();  // served once the loading is over
      EXPECT_TRUE(Host->Closed());
    }
    // Neither pass draws a frame.
    EXPECT_EQ(Host->Draws, 0) << Serve;
    Form->FormDestroy();
    // FormDestroy removes the scene folder in both passes.
    EXPECT_FALSE(fs::exists(Folder)) << Serve;
    Form.reset();
  }
}

}  // namespace
}  // namespace qm::test
