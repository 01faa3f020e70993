/*
 * Tests TSoundEffect against a THeadlessAudio device whose Calls list shows what the effect asked
 * of it, whose PlayersCreated counts the players it made, and whose PlayersAvailable sets how many
 * it can make. Each fixture test writes small mono wave files into its own temporary folder and
 * checks the recorded calls. The tests cover eight preloaded players started at -8 dB, no restart
 * of a sound still playing, nothing played for indexes without a sound, a fallback through simple
 * playback when a player cannot be made, and stops on StopAll and on destruction. The last test
 * checks ReadWaveInfo on valid and spoiled headers.
 */
#include "sound/uSoundEffect.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/headless/uHeadless.h"
#include "sound/uWaveFile.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Appends V little-endian, lowest byte first: 16000 (0x3E80) gives 0x80, 0x3E, 0, 0.
void Put32(std::string& S, uint32_t V) {
  for (int i = 0; i < 4; ++i) S.push_back(static_cast<char>((V >> (8 * i)) & 0xFF));
}
void Put16(std::string& S, uint16_t V) {
  S.push_back(static_cast<char>(V & 0xFF));
  S.push_back(static_cast<char>(V >> 8));
}

// A 16-bit mono PCM wave of Samples samples at 8000 Hz, with an optional chunk before "fmt ".
std::string WaveBytes(uint32_t Samples, uint16_t Format = 1, bool ExtraChunk = false) {
  // After "fmt " come a 16-byte format body: Format (1 for PCM), one channel, 8000 Hz, 16000 bytes
  // a second (8000 × 2), 2-byte frames and 16 bits. Then come Samples × 2 data bytes of 0x10, so
  // WaveBytes(50) holds 100 data bytes.
  std::string Body = "WAVE";
  // The LIST chunk declares 3 bytes and is padded to 4, so a reader must skip the pad byte to find
  // "fmt ".
  if (ExtraChunk) {
    Body += "LIST";
    Put32(Body, 3);
    Body += "abc";
    Body.push_back('\0');  // padding to even length
  }
  Body += "fmt ";
  Put32(Body, 16);
  Put16(Body, Format);
  Put16(Body, 1);
  Put32(Body, 8000);
  Put32(Body, 16000);
  Put16(Body, 2);
  Put16(Body, 16);
  Body += "data";
  Put32(Body, Samples * 2);
  Body.append(Samples * 2, '\x10');
  std::string File = "RIFF";
  Put32(File, static_cast<uint32_t>(Body.size()));
  return File + Body;
}

class SoundEffectTest : public ::testing::Test {
 protected:
  // The folder name joins the run's random seed with the test's name, so tests and runs never
  // share files; TearDown removes the folder with everything in it.
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("qm_sound_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const std::string Path = (Dir / Name).string();
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
  }
  std::string Wave(int I) {
    std::string Name = "s";
    Name += std::to_string(I);
    Name += ".wav";
    return Write(Name, WaveBytes(100));
  }

  fs::path Dir;
  THeadlessAudio Audio;
};

TEST_F(SoundEffectTest, EightPlayersPlayIndependentlyAtMinus8Db) {
  TSoundEffect Effect(Audio);
  ASSERT_EQ(Effect.Mode(), smDirectSound);
  EXPECT_EQ(Audio.PlayersCreated, 8);
  for (int i = 0; i < 3; ++i) Effect.AddSound(Wave(i));
  Effect.Play(2, true);
  Effect.Play(0, false);
  EXPECT_TRUE(Audio.IsPlaying(0));
  EXPECT_FALSE(Audio.IsPlaying(1));
  EXPECT_TRUE(Audio.IsPlaying(2));
  // Sound n is the n-th file added, and each start sets -8 dB first.
  ASSERT_EQ(Audio.Calls.size(), 3u + 4u);
  // Calls 0 to 2 are the three loads. Each Play then adds a Volume and a Start, so 3 and 4 belong
  // to sound 2 and 5 and 6 to sound 0; -800 is the -8 dB of the test name in hundredths.
  EXPECT_EQ(Audio.Calls[2].File, (Dir / "s2.wav").string());
  EXPECT_EQ(Audio.Calls[3].Kind, TAudioCall::Volume);
  EXPECT_EQ(Audio.Calls[3].Player, 2);
  EXPECT_EQ(Audio.Calls[3].Value, -800);
  EXPECT_EQ(Audio.Calls[4].Kind, TAudioCall::Start);
  EXPECT_TRUE(Audio.Calls[4].Loop);
  EXPECT_EQ(Audio.Calls[6].Player, 0);
  EXPECT_FALSE(Audio.Calls[6].Loop);
}

TEST_F(SoundEffectTest, PlayingSoundIsNotRestarted) {
  TSoundEffect Effect(Audio);
  Effect.AddSound(Wave(0));
  Effect.Play(0, false);
  // The second Play records a Continue instead of a Start while the sound still plays; once
  // FinishPlayback ends it, the next Play starts it again.
  Effect.Play(0, false);
  EXPECT_EQ(Audio.CountOf(TAudioCall::Start, 0), 1);
  EXPECT_EQ(Audio.CountOf(TAudioCall::Continue, 0), 1);
  Audio.FinishPlayback(0);
  Effect.Play(0, false);
  EXPECT_EQ(Audio.CountOf(TAudioCall::Start, 0), 2);
}

TEST_F(SoundEffectTest, IndexWithoutSoundPlaysNothingInEitherMode) {
  // Runs once in direct mode with eight players and once in fallback with none. Calls is cleared
  // after the sounds are added, so only what the indexes 3 and -1 cause would remain.
  for (int Available : {8, 0}) {
    THeadlessAudio Device;
    Device.PlayersAvailable = Available;
    TSoundEffect Effect(Device);
    Effect.AddSound(Wave(0));
    Effect.AddSound(Wave(1));
    Device.Calls.clear();
    Effect.Play(3, false);
    Effect.Play(-1, true);
    EXPECT_TRUE(Device.Calls.empty()) << "players available: " << Available;
  }
}

TEST_F(SoundEffectTest, FallbackWhenAnyOfTheEightPlayersFails) {
  // Creation stops at the first failure, so six players exist and the effect takes fallback mode.
  Audio.PlayersAvailable = 6;  // the seventh fails
  TSoundEffect Effect(Audio);
  EXPECT_EQ(Effect.Mode(), smFallback);
  EXPECT_EQ(Audio.PlayersCreated, 6);
  Effect.AddSound(Wave(0));
  Effect.AddSound(Wave(1));
  EXPECT_EQ(Audio.CountOf(TAudioCall::Load), 0);  // the fallback loads nothing ahead
  // Index 1 is expected to give no simple playback, while index 0 gives one that carries s0.wav's
  // path and the loop flag.
  Effect.Play(1, true);
  EXPECT_EQ(Audio.CountOf(TAudioCall::SimplePlay), 0);
  Effect.Play(0, true);
  ASSERT_EQ(Audio.CountOf(TAudioCall::SimplePlay), 1);
  EXPECT_EQ(Audio.Calls.back().File, (Dir / "s0.wav").string());
  EXPECT_TRUE(Audio.Calls.back().Loop);
  Effect.StopAll();
  EXPECT_EQ(Audio.Calls.back().Kind, TAudioCall::SimpleStop);
}

TEST_F(SoundEffectTest, BadFileFailsButKeepsItsPlace) {
  TSoundEffect Effect(Audio);
  Effect.AddSound(Wave(0));
  // The failed file still takes index 1, so s2.wav becomes sound 2 on player 2 and Play(1) starts
  // nothing.
  EXPECT_THROW(Effect.AddSound(Write("bad.wav", "RIFF....JUNKJUNK")), std::runtime_error);
  Effect.AddSound(Wave(2));
  Effect.Play(1, false);  // the failed one: nothing
  Effect.Play(2, false);
  EXPECT_EQ(Audio.CountOf(TAudioCall::Start, 1), 0);
  EXPECT_EQ(Audio.CountOf(TAudioCall::Start, 2), 1);
}

TEST_F(SoundEffectTest, NinthFileNeitherFailsNorDisturbs) {
  TSoundEffect Effect(Audio);
  // With eight players the ninth file is counted but not loaded. SoundCount is 9 and loads stay at
  // 8; Play(8) starts nothing, and only Play(7) starts, on player 7.
  for (int i = 0; i < 8; ++i) Effect.AddSound(Wave(i));
  EXPECT_NO_THROW(Effect.AddSound(Wave(8)));
  EXPECT_EQ(Effect.SoundCount(), 9);
  EXPECT_NO_THROW(Effect.Play(8, true));
  Effect.Play(7, false);
  EXPECT_EQ(Audio.CountOf(TAudioCall::Start), 1);
  EXPECT_EQ(Audio.CountOf(TAudioCall::Load), 8);
  EXPECT_EQ(Audio.Calls.back().Player, 7);
}

TEST_F(SoundEffectTest, StopAllReachesOnlyPlayersHoldingASound) {
  TSoundEffect Effect(Audio);
  Effect.AddSound(Wave(0));
  Effect.AddSound(Wave(1));
  Effect.Play(0, true);
  Effect.StopAll();
  // Only players 0 and 1 hold a sound, so StopAll sends two Stops, one of them to a player that
  // was not playing.
  EXPECT_EQ(Audio.CountOf(TAudioCall::Stop), 2);
  EXPECT_FALSE(Audio.IsPlaying(0));
}

TEST_F(SoundEffectTest, DestroyStopsEverything) {
  {
    TSoundEffect Effect(Audio);
    Effect.AddSound(Wave(0));
    Effect.Play(0, true);
  }
  EXPECT_FALSE(Audio.IsPlaying(0));
  EXPECT_EQ(Audio.Calls.back().Kind, TAudioCall::Stop);
}

TEST_F(SoundEffectTest, WaveHeaderReader) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Valid;
  };
  std::string Truncated = WaveBytes(100);
  Truncated.resize(Truncated.size() - 10);
  const TCase Cases[] = {
      {"plain", WaveBytes(50), true},
      {"chunk before fmt", WaveBytes(50, 1, true), true},
      {"not pcm", WaveBytes(50, 3), false},
      {"truncated data", Truncated, false},
      {"empty", "", false},
      {"no wave tag", "RIFF\x04\0\0\0AVI ", false},
  };
  for (const TCase& C : Cases) {
    const std::string Path = Write("case.wav", C.Bytes);
    if (C.Valid) {
      EXPECT_EQ(ReadWaveInfo(Path).DataBytes, 100u) << C.Name;
    } else {
      EXPECT_THROW(ReadWaveInfo(Path), std::runtime_error) << C.Name;
    }
  }
  EXPECT_THROW(ReadWaveInfo((Dir / "missing.wav").string()), std::runtime_error);
}

}  // namespace
}  // namespace qm
