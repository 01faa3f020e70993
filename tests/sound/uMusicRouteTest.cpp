#include "sound/uMusicRoute.h"

#include <gtest/gtest.h>

#include <string>

#include "sys/uSysFiles.h"
#include "uTestSupport.h"

namespace qm {
namespace {

using qmtest::TTempDir;
using qmtest::WriteFileText;

// The head of a Standard MIDI File: "MThd", its length (6), format 0, one track, 96 ticks.
const std::string SmfHead = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) + "MTrk";
const std::string Wave = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
const std::string Rmid = std::string("RIFF\x40\0\0\0RMIDdata\x30\0\0\0", 20) + SmfHead;

// A file named as MIDI reaches a MIDI player only when it starts as one; an empty or damaged one
// is refused with its reason before SDL_mixer could load the whole sound font for it. Other
// music goes to SDL_mixer by its name, and a tune in a file of another name still plays as MIDI.
TEST(MusicRoute, OnlyWhatStartsAsMidiReachesAMidiPlayer) {
  TTempDir Dir;
  const struct {
    const char* Name;
    std::string Bytes;
    TMusicRoute Route;
    const char* Reason;
  } Cases[] = {
      {"tune.mid", SmfHead, TMusicRoute::Midi, ""},
      {"TUNE.MIDI", SmfHead, TMusicRoute::Midi, ""},
      {"tune.wav", SmfHead, TMusicRoute::Midi, ""},
      {"wrapped.mid", Rmid, TMusicRoute::RiffMidi, ""},
      {"empty.mid", "", TMusicRoute::Refused, "empty.mid is empty"},
      {"words.mid", "not midi at all, just words", TMusicRoute::Refused, "words.mid is not a MIDI file"},
      {"short.mid", "MTh", TMusicRoute::Refused, "short.mid is not a MIDI file"},
      {"wave.midi", Wave, TMusicRoute::Refused, "wave.midi is not a MIDI file"},
      {"bad.mid", std::string("RIFF\x40\0\0\0RMIDjunk", 16) + "0123456789", TMusicRoute::Refused,
       "bad.mid is a RIFF MIDI file without a MIDI tune at its start"},
      {"cut.ogg", std::string("RIFF\x40\0\0\0RMID", 12), TMusicRoute::Refused,
       "cut.ogg is a RIFF MIDI file without a MIDI tune at its start"},
      {"sea.wav", Wave, TMusicRoute::Mixer, ""},
      {"sea.ogg", "OggS", TMusicRoute::Mixer, ""},
      {"sea.mp3", "", TMusicRoute::Mixer, ""},
      {"song.xm", "Extended Module", TMusicRoute::Refused, "song.xm is not music the saver plays"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Path = Dir.File(C.Name);
    WriteFileText(Path, C.Bytes);
    const TMusicChoice Choice = ChooseMusicRoute(Path);
    EXPECT_EQ(Choice.Route, C.Route);
    EXPECT_NE(Choice.Reason.find(C.Reason), std::string::npos) << Choice.Reason;
    if (C.Route != TMusicRoute::Refused) {
      EXPECT_TRUE(Choice.Reason.empty()) << Choice.Reason;
    }
    SysDeleteFile(Path);
  }
  // What is no file at all.
  EXPECT_EQ(ChooseMusicRoute(Dir.File("missing.mid")).Route, TMusicRoute::Refused);
  ASSERT_TRUE(SysMakeFolder(Dir.File("folder.mid"), false));
  EXPECT_EQ(ChooseMusicRoute(Dir.File("folder.mid")).Reason, "folder.mid is not a file");
}

}  // namespace
}  // namespace qm
