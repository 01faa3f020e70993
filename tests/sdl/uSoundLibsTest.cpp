// The sound libraries opened at run time: one that is missing, or lacks a function, leaves
// its table empty and the sound off with one line on stderr; a present one fills every entry
// with its own working function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/uSdlAudio.h"
#include "platform/sdl/uSoundLibs.h"
#include "uTestSupport.h"

namespace qm {
namespace {

constexpr char Absent[] = "libquillmere-absent.so.0";
// SDL itself: a library that is there but has neither table's functions.
constexpr char Unrelated[] = "libSDL2-2.0.so.0";

struct TLoaded {
  bool Available;
  std::string Problem;
  int Filled;
  int Total;
};

#define QM_COUNT_ENTRY(Name)                \
  Loaded.Filled += Lib.Api.Name != nullptr; \
  ++Loaded.Total;

TLoaded Load(const std::string& Which, const char* SoName) {
  TLoaded Loaded{false, "", 0, 0};
  if (Which == "mixer") {
    const TSoundLib<TMixerApi> Lib = LoadMixer(SoName);
    Loaded.Available = Lib.Available;
    Loaded.Problem = Lib.Problem;
    QM_MIXER_FUNCTIONS(QM_COUNT_ENTRY)
  } else {
    const TSoundLib<TFluidApi> Lib = LoadFluid(SoName);
    Loaded.Available = Lib.Available;
    Loaded.Problem = Lib.Problem;
    QM_FLUID_FUNCTIONS(QM_COUNT_ENTRY)
  }
  return Loaded;
}

#undef QM_COUNT_ENTRY

struct TLoadCase {
  const char* Which;
  const char* SoName;
  bool Available;
  const char* Problem;  // a part of the reason given when it is not available
};

class SoundLibLoad : public testing::TestWithParam<TLoadCase> {};

TEST_P(SoundLibLoad, FillsEveryEntryOrNone) {
  const TLoadCase& Case = GetParam();
  const TLoaded Loaded = Load(Case.Which, Case.SoName);
  EXPECT_EQ(Loaded.Available, Case.Available) << Loaded.Problem;
  EXPECT_GT(Loaded.Total, 10);
  EXPECT_EQ(Loaded.Filled, Case.Available ? Loaded.Total : 0);
  if (Case.Available)
    EXPECT_EQ(Loaded.Problem, "");
  else
    EXPECT_NE(Loaded.Problem.find(Case.Problem), std::string::npos) << Loaded.Problem;
}

INSTANTIATE_TEST_SUITE_P(Libraries, SoundLibLoad,
                         testing::Values(TLoadCase{"mixer", MixerSoName, true, ""},
                                         TLoadCase{"mixer", Absent, false, Absent},
                                         TLoadCase{"mixer", Unrelated, false, "lacks Mix_OpenAudio"},
                                         TLoadCase{"fluid", FluidSoName, true, ""},
                                         TLoadCase{"fluid", Absent, false, Absent},
                                         TLoadCase{"fluid", Unrelated, false, "lacks new_fluid_settings"}));

// The smallest Standard MIDI File: a header and one track holding only its end.
const char MidiFile[] = "MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0";

TEST(SoundLibs, EntriesAreTheLibrariesWorkingFunctions) {
  qmtest::TTempDir Dir;
  const std::string Midi = Dir.File("tune.mid"), Text = Dir.File("tune.txt");
  std::ofstream(Midi, std::ios::binary).write(MidiFile, sizeof MidiFile - 1);
  std::ofstream(Text) << "not a tune";

  const TSoundLib<TFluidApi> Fl = LoadFluid(FluidSoName);
  ASSERT_TRUE(Fl.Available) << Fl.Problem;
  EXPECT_TRUE(Fl.Api.fluid_is_midifile(Midi.c_str()));
  EXPECT_FALSE(Fl.Api.fluid_is_midifile(Text.c_str()));
  fluid_settings_t* Settings = Fl.Api.new_fluid_settings();
  ASSERT_NE(Settings, nullptr);
  EXPECT_EQ(Fl.Api.fluid_settings_setint(Settings, "synth.polyphony", 64), FLUID_OK);
  EXPECT_EQ(Fl.Api.fluid_settings_setint(Settings, "no.such.setting", 1), FLUID_FAILED);
  Fl.Api.delete_fluid_settings(Settings);

  const TSoundLib<TMixerApi> Mix = LoadMixer(MixerSoName);
  ASSERT_TRUE(Mix.Available) << Mix.Problem;
  int Rate = -1, Channels = -1;
  Uint16 Format = 0;
  EXPECT_EQ(Mix.Api.Mix_QuerySpec(&Rate, &Format, &Channels), 0);  // no device open
}

TEST(SoundLibs, OneLineOnStderrOnlyWhenUnavailable) {
  const TSoundLib<TMixerApi> Missing = LoadMixer(Absent);
  testing::internal::CaptureStderr();
  EXPECT_EQ(UsableOrReport(Missing, "sound"), nullptr);
  const std::string Said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Said.rfind("quillmere: sound is off: ", 0), 0u) << Said;
  EXPECT_NE(Said.find(Absent), std::string::npos) << Said;
  EXPECT_EQ(Said.find('\n'), Said.size() - 1) << Said;

  const TSoundLib<TFluidApi> Present = LoadFluid(FluidSoName);
  testing::internal::CaptureStderr();
  EXPECT_EQ(UsableOrReport(Present, "MIDI music"), &Present.Api);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SoundLibs, ProcessTablesAreLoadedOnceAcrossThreads) {
  std::vector<const TMixerApi*> Mixers(8);
  std::vector<const TFluidApi*> Fluids(8);
  std::vector<std::thread> Threads;
  for (size_t i = 0; i < Mixers.size(); ++i)
    Threads.emplace_back([&, i] {
      Mixers[i] = Mixer();
      Fluids[i] = Fluid();
    });
  for (std::thread& T : Threads) T.join();
  ASSERT_NE(Mixers[0], nullptr);
  ASSERT_NE(Fluids[0], nullptr);
  for (size_t i = 1; i < Mixers.size(); ++i) {
    EXPECT_EQ(Mixers[i], Mixers[0]);
    EXPECT_EQ(Fluids[i], Fluids[0]);
  }
}

// A 16-bit stereo PCM wave of a few silent frames at 44.1 kHz.
std::string SilentWave() {
  auto Put = [](std::string& S, uint32_t V, int Bytes) {
    for (int i = 0; i < Bytes; ++i) S.push_back(static_cast<char>((V >> (8 * i)) & 0xFF));
  };
  std::string Body = "WAVEfmt ";
  Put(Body, 16, 4);
  Put(Body, 1, 2);
  Put(Body, 2, 2);
  Put(Body, 44100, 4);
  Put(Body, 44100 * 4, 4);
  Put(Body, 4, 2);
  Put(Body, 16, 2);
  Body += "data";
  Put(Body, 400, 4);
  Body.append(400, '\0');
  std::string File = "RIFF";
  Put(File, static_cast<uint32_t>(Body.size()), 4);
  return File + Body;
}

// Without the mixer library the device takes the path of a device that cannot be opened: no
// players, no music, nothing played; the same calls with the library give a working player.
TEST(SoundLibs, MissingMixerLeavesTheDeviceClosed) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  qmtest::TTempDir Dir;
  const std::string Wave = Dir.File("a.wav");
  std::ofstream(Wave, std::ios::binary) << SilentWave();

  for (const char* SoName : {Absent, MixerSoName}) {
    SCOPED_TRACE(SoName);
    const bool Present = SoName == MixerSoName;
    testing::internal::CaptureStderr();
    {
      TSdlAudio Audio(SoName);
      std::unique_ptr<TSoundPlayer> Player = Audio.CreatePlayer(0);
      EXPECT_EQ(Player != nullptr, Present);
      if (Player) {
        Player->LoadFromFile(Wave);
        EXPECT_TRUE(Player->HasSound());
      }
      Audio.PlaySimple(Wave, false);
      EXPECT_EQ(Audio.OpenMusic(Wave), Present);
      Audio.CloseMusic();
    }
    const std::string Said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(Said.begin(), Said.end(), '\n'), Present ? 0 : 1) << Said;
  }
}

// No device: ALSA with a card no machine has, read through the system's own configuration.
// The library's own "ALSA lib ..." lines stay off stderr, and ours says once why sound is off,
// however many players and tunes then ask for the device.
TEST(SoundLibs, NoDeviceIsSaidOnceInOurOwnLine) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("ALSA_CARD", "QuillmereNoSuchCard", 1);
  qmtest::TTempDir Dir;
  const std::string Wave = Dir.File("a.wav");
  std::ofstream(Wave, std::ios::binary) << SilentWave();
  testing::internal::CaptureStderr();
  {
    TSdlAudio Audio;
    Audio.OpenInBackground();
    EXPECT_FALSE(Audio.CreatePlayer(0));
    EXPECT_FALSE(Audio.CreatePlayer(1));
    Audio.PlaySimple(Wave, true);
    EXPECT_FALSE(Audio.OpenMusic(Wave));
  }
  const std::string Said = testing::internal::GetCapturedStderr();
  unsetenv("ALSA_CARD");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(Said.find("ALSA lib"), std::string::npos) << Said;
  EXPECT_EQ(Said.rfind("quillmere: no sound device (", 0), 0u) << Said;
  const std::string Tail = "): sound and music are off\n";
  ASSERT_GE(Said.size(), Tail.size()) << Said;
  EXPECT_EQ(Said.substr(Said.size() - Tail.size()), Tail) << Said;
  EXPECT_EQ(std::count(Said.begin(), Said.end(), '\n'), 1) << Said;
}

}  // namespace
}  // namespace qm
