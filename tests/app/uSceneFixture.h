// Builds small packaged programs in a scratch folder: a project file with a plain-coloured
// background, its package header and resources, attached behind a few bytes of "program".
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"
#include "gfx/uJpeg.h"
#include "project/uCommonConst.h"

namespace qm::test {

struct TFixtureSound {
  std::string Ext = ".wav";
  int32_t PlayMode = 0;
  int32_t MinSeconds = 0;
  int32_t MaxSeconds = 0;
  bool Packed = true;  // false: the slot names a file the package does not carry
};

struct TFixtureScene {
  int32_t Width = 16, Height = 16;
  uint32_t Color = Color32(0, 128, 255);
  std::string Title = "Fixture";
  std::vector<TFixtureSound> Sounds;
  bool Music = false;
  std::string MusicFile = "theme.mid";
  bool WithProject = true;
};

class TBytes {
 public:
  void I32(int32_t V) {
    for (int i = 0; i < 4; ++i) Data.push_back(static_cast<char>((static_cast<uint32_t>(V) >> (8 * i)) & 0xFF));
  }
  void Str(const std::string& S) {
    I32(static_cast<int32_t>(S.size()));
    Data += S;
  }
  void Raw(const void* P, size_t N) { Data.append(static_cast<const char*>(P), N); }
  std::string Data;
};

// A 16-bit mono PCM wave of N samples.
inline std::string WaveFileBytes(uint32_t N = 64) {
  TBytes B;
  B.Data = "RIFF";
  B.I32(static_cast<int32_t>(36 + N * 2));
  B.Data += "WAVEfmt ";
  B.I32(16);
  B.Data += std::string("\x01\x00\x01\x00", 4);
  B.I32(8000);
  B.I32(16000);
  B.Data += std::string("\x02\x00\x10\x00", 4);
  B.Data += "data";
  B.I32(static_cast<int32_t>(N * 2));
  B.Data.append(N * 2, '\x20');
  return B.Data;
}

inline std::string ProjectFileBytes(const TFixtureScene& S) {
  TBitmap32 Picture(S.Width, S.Height);
  Picture.Clear(S.Color);
  const std::vector<uint8_t> Jpeg = EncodeJpeg(Picture, 95);
  TBytes B;
  B.Data = ProjectFileTag;
  B.Str(S.Title);
  B.Str("A scene for tests");
  B.I32(static_cast<int32_t>(Jpeg.size()));
  B.Raw(Jpeg.data(), Jpeg.size());
  B.I32(0);  // no water areas
  B.I32(3);  // mask: width, height, one run of "no area" over everything
  B.I32(S.Width);
  B.I32(S.Height);
  B.I32(S.Width * S.Height * 10);
  B.I32(static_cast<int32_t>(Jpeg.size()));
  B.Raw(Jpeg.data(), Jpeg.size());
  B.Str("");
  TWeatherParam Weather;
  B.Raw(&Weather, sizeof Weather);
  for (size_t i = 0; i < 8; ++i) {
    TSoundSlot Slot;
    if (i < S.Sounds.size()) {
      Slot.SetFileName("C:\\Scenes\\effect" + std::to_string(i) + S.Sounds[i].Ext);
      Slot.PlayMode = S.Sounds[i].PlayMode;
      Slot.MinSeconds = S.Sounds[i].MinSeconds;
      Slot.MaxSeconds = S.Sounds[i].MaxSeconds;
    }
    B.Raw(&Slot, sizeof Slot);
  }
  B.Str("");
  B.Str("");
  return B.Data;
}

// Writes Dir/Name: a few bytes of program followed by the package of scene S.
inline std::string WritePackagedProgram(const std::filesystem::path& Dir, const std::string& Name,
                                        const TFixtureScene& S) {
  std::vector<std::pair<std::string, std::string>> Res;  // name, bytes
  Res.push_back({"QZHeader.dat", ""});
  if (S.WithProject) Res.push_back({"QZTemp.qzp", ProjectFileBytes(S)});
  for (size_t i = 0; i < S.Sounds.size(); ++i)
    if (S.Sounds[i].Packed) Res.push_back({"sound" + std::to_string(i) + S.Sounds[i].Ext, WaveFileBytes()});
  if (S.Music) Res.push_back({"music" + S.MusicFile.substr(S.MusicFile.rfind('.')), "MThd-not-really"});
  std::string Header = "[Header]\r\nMusic=" + std::string(S.Music ? "1" : "0") + "\r\nMusicFile=" + S.MusicFile + "\r\n";
  for (size_t i = 0; i < Res.size(); ++i) Header += "Res" + std::to_string(i) + "=" + Res[i].first + "\r\n";
  Header += "ResCount=" + std::to_string(Res.size()) + "\r\n";
  Res[0].second = Header;

  TBytes B;
  B.Data = "#!program image\n";
  for (const char C : std::string("{QZRESROURCE}")) B.Data.push_back(static_cast<char>(C + 1));
  B.I32(static_cast<int32_t>(Res.size()));
  for (const auto& R : Res) {
    B.I32(static_cast<int32_t>(R.second.size()));
    B.Data += R.second;
  }
  const std::string Path = (Dir / Name).string();
  std::ofstream(Path, std::ios::binary) << B.Data;
  return Path;
}

}  // namespace qm::test
