/*
 * Chooses a music file's route from its extension and then from its first 24 bytes; every failure
 * comes back as Refused, with a reason that starts with the bare file name.
 */
#include "sound/uMusicRoute.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/uPaths.h"
#include "sys/uSysFiles.h"

namespace qm {

namespace {

// Lets the unique_ptr close the file on every return below.
struct TFileCloser {
  void operator()(std::FILE* F) const { std::fclose(F); }
};

TMusicChoice Refuse(const std::string& FileName, const std::string& Why) {
  return {TMusicRoute::Refused, ExtractFileName(FileName) + " " + Why};
}

}  // namespace

TMusicChoice ChooseMusicRoute(const std::string& FileName) {
  const std::string Ext = UpperCaseAscii(ExtractFileExt(FileName));
  const bool NamedMidi = Ext == ".MID" || Ext == ".MIDI";
  if (!NamedMidi && Ext != ".WAV" && Ext != ".OGG" && Ext != ".MP3")
    return Refuse(FileName, "is not music the saver plays (WAV, Ogg Vorbis, MP3 or MIDI)");
  if (SysFileKind(FileName, true) != TSysFileKind::File) return Refuse(FileName, "is not a file");
  std::unique_ptr<std::FILE, TFileCloser> F(SysOpenFile(FileName, "rb"));
  if (!F) return Refuse(FileName, "cannot be read");
  // "MThd", or "RIFF" <size> "RMID" "data" <size> "MThd" for a wrapped one.
  unsigned char Head[24];
  const size_t Got = std::fread(Head, 1, sizeof Head, F.get());
  // Content wins: a file named .wav that starts with MThd still goes to the MIDI player.
  if (Got >= 4 && std::memcmp(Head, "MThd", 4) == 0) return {TMusicRoute::Midi, ""};
  if (Got >= 12 && std::memcmp(Head, "RIFF", 4) == 0 && std::memcmp(Head + 8, "RMID", 4) == 0) {
    // The wrapped form needs all 24 bytes read; a shorter or different RIFF MIDI file is refused,
    // not handed to the mixer.
    if (Got == sizeof Head && std::memcmp(Head + 12, "data", 4) == 0 && std::memcmp(Head + 20, "MThd", 4) == 0)
      return {TMusicRoute::RiffMidi, ""};
    return Refuse(FileName, "is a RIFF MIDI file without a MIDI tune at its start");
  }
  if (NamedMidi) return Refuse(FileName, Got == 0 ? "is empty" : "is not a MIDI file");
  // Wave, Ogg and MP3 contents are not checked here, so even a file of fewer than 4 bytes named
  // .wav ends up with the mixer.
  return {TMusicRoute::Mixer, ""};
}

}  // namespace qm
