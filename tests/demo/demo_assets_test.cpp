// The demo generator's output, read back the way the scene tools and the player read it.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/uIniStore.h"
#include "gfx/uPng.h"
#include "project/uCommonConst.h"
#include "uDemoGen.h"
#include "uTestSupport.h"

namespace {

using qmtest::ReadFileBytes;
using qmtest::TBytes;

uint32_t Le16(const TBytes& B, size_t At) { return B.at(At) | B.at(At + 1) << 8; }
uint32_t Le32(const TBytes& B, size_t At) { return Le16(B, At) | Le16(B, At + 2) << 16; }
uint32_t Be16(const TBytes& B, size_t At) { return B.at(At) << 8 | B.at(At + 1); }
uint32_t Be32(const TBytes& B, size_t At) { return Be16(B, At) << 16 | Be16(B, At + 2); }
std::string Tag(const TBytes& B, size_t At) { return std::string(B.begin() + At, B.begin() + At + 4); }

// Each test writes what it checks into its own folder: ctest runs every test in a process
// of its own, so only the tests about the landscape pay for painting it.
class DemoAssets : public ::testing::Test {
 protected:
  std::string File(const std::string& Name) const { return FDir.File(Name); }
  qmtest::TTempDir FDir;
};
// The engine mirrors an area about its first row, the same row for every column; the lake's
// top edge must therefore be one straight row, and the painted lake must already be that
// reflection, or the pixels that a frame leaves unwritten would show a seam.
TEST_F(DemoAssets, MaskHoldsTheFourAreasAndTheLakeIsItsOwnReflection) {
  qm::TBitmap32 painted, paintedMask, background, mask;
  demo::PaintLandscape(painted, paintedMask);
  qm::SavePng(painted, File("background.png"), false);
  qm::SavePng(paintedMask, File("mask.png"), false);
  qm::LoadPng(File("background.png"), background);
  qm::LoadPng(File("mask.png"), mask);
  ASSERT_EQ(background.Width(), demo::SceneWidth);
  ASSERT_EQ(background.Height(), demo::SceneHeight);
  ASSERT_EQ(mask.Width(), background.Width());
  ASSERT_EQ(mask.Height(), background.Height());

  std::map<int, int64_t> pixels;
  int lakeTop = -1;
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x) {
      const uint32_t rgb = mask.Pixel(x, y) & 0xFFFFFF;
      const int area = qm::AreaOfColor(rgb);
      ASSERT_TRUE(area != 0 || rgb == 0) << "stray mask colour " << std::hex << rgb << std::dec << " at " << x
                                         << "," << y;
      ++pixels[area];
      if (area != 1) continue;
      if (lakeTop < 0) lakeTop = y;
      ASSERT_GE(2 * lakeTop - y - 1, 0);
      ASSERT_EQ(background.Pixel(x, y), background.Pixel(x, 2 * lakeTop - y - 1)) << x << "," << y;
    }
  for (int area = 1; area <= 4; ++area) EXPECT_GT(pixels[area], 500) << "area " << area;
  ASSERT_EQ(lakeTop, demo::ShoreRow);
  for (int x = 0; x < mask.Width(); ++x) ASSERT_EQ(mask.Pixel(x, lakeTop) & 0xFFFFFF, qm::ColorOfArea(1)) << x;
}

// Every water record must have a wave angle (the wave frequency divides by it), and only
// the lake, whose top edge is straight, may mirror.
TEST(DemoScene, WaterRecordsHaveWaveAnglesAndOnlyTheLakeMirrors) {
  qm::TIniStore ini(qmtest::ReadFileText(QM_DEMO_SOURCE_DIR "/scene.ini"));
  for (int area = 1; area <= 4; ++area) {
    const std::string section = "Area" + std::to_string(area);
    ASSERT_TRUE(ini.SectionExists(section)) << section;
    EXPECT_GT(ini.ReadInteger(section, "WaveAngle", 0), 0) << section;
    EXPECT_EQ(ini.ReadInteger(section, "Mirror", 0) != 0, area == 1) << section;
  }
}

// A misspelt key is not an error to the readers: it silently gives the default. Every key
// the demo's INI files use must be one the readers know, with a number where one is read.
TEST(DemoScene, IniFilesUseOnlyKnownKeys) {
  const std::set<std::string> text = {"objtype", "filename", "file", "title", "description", "background",
                                      "mask", "music", "kind"};
  const std::set<std::string> numbers = {
      // objects text
      "width", "height", "scaled", "widthsize", "heightsize", "movearearectleft",
      "movearearecttop", "movearearectright", "movearearectbottom", "speed", "initialdir", "poslefttype",
      "postoptype", "posleft", "postop", "objfacing", "opacity", "displaysec", "displaydurationtype",
      "displaydurationsec", "displaydurationcycle", "motion", "motionspeed", "motionareatype", "dirflip",
      "redisplay", "resetpos", "restrictarea", "transparent", "transparenttype", "transparentcolor", "animspeed",
      "refreshframe",
      // scene.ini
      "amplitude", "wavecount", "phasespeed", "direction", "horzwave", "vertwave", "perspective", "waveangle",
      "jitterrange", "mirror", "count", "speedindex", "angle", "length", "playmode", "minseconds", "maxseconds"};
  for (const char* name : {"/scene.ini", "/objects.ini"}) {
    const std::string all = qmtest::ReadFileText(std::string(QM_DEMO_SOURCE_DIR) + name);
    size_t start = 0;
    int keys = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      const std::string line(qm::TrimIni(std::string_view(all).substr(start, end - start)));
      start = end + 1;
      const size_t eq = line.find('=');
      if (line.empty() || line[0] == ';' || line[0] == '[' || eq == std::string::npos) continue;
      std::string key(qm::TrimIni(std::string_view(line).substr(0, eq)));
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return std::tolower(ch); });
      const std::string value(qm::TrimIni(std::string_view(line).substr(eq + 1)));
      ++keys;
      if (numbers.count(key))
        EXPECT_TRUE(qm::ParseIniInteger(value).has_value()) << name << ": " << line;
      else
        EXPECT_TRUE(text.count(key)) << name << ": unknown key in " << line;
    }
    EXPECT_GT(keys, 20) << name;
  }
}

TEST_F(DemoAssets, BoatIsA24BitBmpOnItsKeyColour) {
  qm::TBitmap32 boat;
  demo::PaintBoat(boat);
  demo::WriteBmp24(boat, File("boat.bmp"));
  const TBytes b = ReadFileBytes(File("boat.bmp"));
  ASSERT_GE(b.size(), 54u);
  ASSERT_EQ(b[0], 'B');
  ASSERT_EQ(b[1], 'M');
  EXPECT_EQ(Le32(b, 2), b.size());
  const uint32_t offset = Le32(b, 10), w = Le32(b, 18), h = Le32(b, 22);
  EXPECT_EQ(Le32(b, 14), 40u);
  EXPECT_EQ(Le16(b, 28), 24u);
  EXPECT_EQ(Le32(b, 30), 0u);
  ASSERT_TRUE(w > 0 && w < 1000 && h > 0 && h < 1000);
  const uint32_t stride = (w * 3 + 3) & ~3u;
  ASSERT_EQ(b.size(), offset + stride * h);
  // Rows are stored bottom-up: the first pixel of the data is the bottom-left one, the key.
  auto pixel = [&](uint32_t x, uint32_t rowFromBottom) -> uint32_t {
    size_t at = offset + rowFromBottom * stride + x * 3;
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16;
  };
  const uint32_t key = pixel(0, 0);
  ASSERT_EQ(w, static_cast<uint32_t>(boat.Width()));
  ASSERT_EQ(h, static_cast<uint32_t>(boat.Height()));
  int64_t covered = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      ASSERT_EQ(pixel(x, y), boat.Pixel(static_cast<int>(x), static_cast<int>(h - 1 - y)) & 0xFFFFFF) << x << "," << y;
      covered += pixel(x, y) != key;
    }
  // The corners are ground, and the boat covers a fair part of the picture.
  EXPECT_EQ(pixel(w - 1, 0), key);
  EXPECT_EQ(pixel(0, h - 1), key);
  EXPECT_EQ(pixel(w - 1, h - 1), key);
  EXPECT_GT(covered, static_cast<int64_t>(w * h / 5));
  EXPECT_LT(covered, static_cast<int64_t>(w * h * 4 / 5));
}

TEST_F(DemoAssets, GullGifLoopsForEverWithTimedTransparentFrames) {
  demo::WriteAnimatedGif(demo::PaintGullFrames(), 8, File("gull.gif"));
  int error = 0;
  GifFileType* gif = DGifOpenFileName(File("gull.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_GE(gif->ImageCount, 4);
  ASSERT_NE(gif->SColorMap, nullptr);

  // NETSCAPE2.0 with a loop count of 0 (for ever) comes with the first frame.
  bool loops = false;
  const SavedImage& first = gif->SavedImages[0];
  for (int e = 0; e + 1 < first.ExtensionBlockCount; ++e) {
    const ExtensionBlock& app = first.ExtensionBlocks[e];
    const ExtensionBlock& sub = first.ExtensionBlocks[e + 1];
    if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
        std::string(reinterpret_cast<char*>(app.Bytes), 11) == "NETSCAPE2.0")
      loops = sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
  }
  EXPECT_TRUE(loops);

  // Frames differ from one another: a wing beat, not one picture repeated.
  std::vector<std::string> distinct;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& frame = gif->SavedImages[i];
    EXPECT_EQ(frame.ImageDesc.Width, gif->SWidth);
    EXPECT_EQ(frame.ImageDesc.Height, gif->SHeight);
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK) << "frame " << i;
    EXPECT_GT(gcb.DelayTime, 0);
    ASSERT_NE(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
    const size_t n = static_cast<size_t>(frame.ImageDesc.Width) * frame.ImageDesc.Height;
    std::string raster(reinterpret_cast<const char*>(frame.RasterBits), n);
    auto clear = std::count(raster.begin(), raster.end(), static_cast<char>(gcb.TransparentColor));
    EXPECT_GT(clear, static_cast<long>(n / 2)) << "frame " << i;
    EXPECT_LT(clear, static_cast<long>(n)) << "frame " << i;
    if (std::find(distinct.begin(), distinct.end(), raster) == distinct.end()) distinct.push_back(raster);
  }
  EXPECT_GE(distinct.size(), 4u);
  DGifCloseFile(gif, &error);
}

struct TWavCase {
  const char* File;
  std::vector<int16_t> (*Synth)();
  double MinSeconds, MaxSeconds;
};

void PrintTo(const TWavCase& Case, std::ostream* Out) { *Out << Case.File; }

class DemoSounds : public DemoAssets, public ::testing::WithParamInterface<TWavCase> {};

TEST_P(DemoSounds, IsMonoPcm16WithSound) {
  demo::WriteWav(GetParam().Synth(), demo::SampleRate, File(GetParam().File));
  const TBytes b = ReadFileBytes(File(GetParam().File));
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(Tag(b, 0), "RIFF");
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Tag(b, 8), "WAVE");
  EXPECT_EQ(Tag(b, 12), "fmt ");
  EXPECT_EQ(Le32(b, 16), 16u);
  EXPECT_EQ(Le16(b, 20), 1u);  // PCM
  EXPECT_EQ(Le16(b, 22), 1u);
  EXPECT_EQ(Le32(b, 24), static_cast<uint32_t>(demo::SampleRate));
  EXPECT_EQ(Le32(b, 28), static_cast<uint32_t>(demo::SampleRate * 2));
  EXPECT_EQ(Le16(b, 32), 2u);
  EXPECT_EQ(Le16(b, 34), 16u);
  EXPECT_EQ(Tag(b, 36), "data");
  ASSERT_EQ(Le32(b, 40), b.size() - 44);
  const double seconds = (b.size() - 44) / 2.0 / demo::SampleRate;
  EXPECT_GE(seconds, GetParam().MinSeconds);
  EXPECT_LE(seconds, GetParam().MaxSeconds);
  int peak = 0;
  for (size_t at = 44; at + 1 < b.size(); at += 2) peak = std::max(peak, std::abs(static_cast<int16_t>(Le16(b, at))));
  EXPECT_GT(peak, 8000);     // clearly audible
  EXPECT_LT(peak, 32767);    // and never clipped
}

INSTANTIATE_TEST_SUITE_P(Files, DemoSounds,
                         ::testing::Values(TWavCase{"lapping.wav", demo::SynthLapping, 2, 6},
                                           TWavCase{"birdcall.wav", demo::SynthBirdCall, 0.5, 3},
                                           TWavCase{"bell.wav", demo::SynthBell, 2, 6}),
                         [](const auto& Info) { return std::string(Info.param.File).substr(0, 4); });

// The lapping plays as a loop: the step from its last sample back to its first must be an
// ordinary one, not a click.
TEST(DemoSound, LappingLoopHasNoSeam) {
  std::vector<int> s;
  for (int16_t v : demo::SynthLapping()) s.push_back(v);
  ASSERT_GT(s.size(), 1000u);
  std::vector<int> steps;
  for (size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
  std::sort(steps.begin(), steps.end());
  EXPECT_LE(std::abs(s.front() - s.back()), steps[steps.size() * 99 / 100]);
}

// A Standard MIDI File walked event by event: chunk lengths, running status, meta and
// channel events; every note that starts also ends.
TEST_F(DemoAssets, MusicIsAWellFormedMidiTuneOfHalfAMinuteOrMore) {
  demo::WriteBytes(demo::ComposeMusic(), File("music.mid"));
  const TBytes b = ReadFileBytes(File("music.mid"));
  ASSERT_GE(b.size(), 14u);
  ASSERT_EQ(Tag(b, 0), "MThd");
  ASSERT_EQ(Be32(b, 4), 6u);
  EXPECT_EQ(Be16(b, 8), 1u);
  const uint32_t tracks = Be16(b, 10), ppq = Be16(b, 12);
  ASSERT_GT(ppq, 0u);
  ASSERT_LT(ppq, 0x8000u);

  size_t at = 14;
  uint32_t seen = 0, usPerQuarter = 500000;
  uint64_t lastTick = 0;
  std::set<int> noteChannels, programChannels;
  for (; at < b.size(); ++seen) {
    ASSERT_EQ(Tag(b, at), "MTrk") << "track " << seen;
    const size_t end = at + 8 + Be32(b, at + 4);
    ASSERT_LE(end, b.size()) << "track " << seen;
    at += 8;
    uint64_t tick = 0;
    uint8_t status = 0;
    bool ended = false;
    std::map<int, int> open;  // channel * 128 + key -> notes sounding
    auto varLen = [&]() {
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) {
        EXPECT_LT(at, end);
        uint8_t c = b.at(at++);
        v = v << 7 | (c & 0x7F);
        if (!(c & 0x80)) return v;
      }
      ADD_FAILURE() << "variable-length number longer than 4 bytes";
      return v;
    };
    while (at < end && !ended) {
      tick += varLen();
      if (b.at(at) & 0x80) status = b.at(at++);
      ASSERT_NE(status, 0) << "running status with no status";
      if (status == 0xFF) {
        const uint8_t type = b.at(at++);
        const uint32_t len = varLen();
        ASSERT_LE(at + len, end);
        if (type == 0x51) usPerQuarter = b[at] << 16 | b[at + 1] << 8 | b[at + 2];
        ended = type == 0x2F;
        at += len;
        continue;
      }
      ASSERT_LT(status, 0xF0) << "no system exclusive in this tune";
      const int kind = status & 0xF0, channel = status & 0x0F;
      const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
      ASSERT_LE(at + dataBytes, end);
      const int key = b[at], velocity = dataBytes == 2 ? b[at + 1] : 0;
      at += dataBytes;
      if (kind == 0xC0) programChannels.insert(channel);
      if (kind == 0x90 && velocity > 0) {
        ++open[channel * 128 + key];
        noteChannels.insert(channel);
      } else if (kind == 0x80 || kind == 0x90) {
        --open[channel * 128 + key];
      }
    }
    EXPECT_TRUE(ended) << "track " << seen << " lacks its end";
    EXPECT_EQ(at, end) << "track " << seen << " length";
    for (const auto& [note, count] : open) EXPECT_EQ(count, 0) << "track " << seen << " key " << note % 128;
    lastTick = std::max(lastTick, tick);
    at = end;
  }
  EXPECT_EQ(seen, tracks);
  EXPECT_GE(noteChannels.size(), 3u);
  for (int ch : noteChannels) EXPECT_TRUE(programChannels.count(ch)) << "channel " << ch << " has no instrument";
  const double seconds = static_cast<double>(lastTick) / ppq * usPerQuarter / 1e6;
  EXPECT_GE(seconds, 30);
  EXPECT_LE(seconds, 70);
}

// The generator writes every file the scene names, and the same bytes on every run, so the
// demo comes out the same on every machine.
TEST_F(DemoAssets, GeneratorWritesEveryNamedFileTheSameEachTime) {
  qmtest::TTempDir again;
  demo::GenerateDemo(FDir.Path());
  demo::GenerateDemo(again.Path());

  qm::TIniStore scene(qmtest::ReadFileText(QM_DEMO_SOURCE_DIR "/scene.ini"));
  qm::TIniStore objects(qmtest::ReadFileText(QM_DEMO_SOURCE_DIR "/objects.ini"));
  std::vector<std::string> named = {scene.ReadString("Scene", "Background", ""),
                                    scene.ReadString("Scene", "Mask", ""), scene.ReadString("Scene", "Music", "")};
  for (int s = 0; scene.SectionExists("Sound" + std::to_string(s)); ++s)
    named.push_back(scene.ReadString("Sound" + std::to_string(s), "File", ""));
  for (const std::string& section : objects.ReadSections()) named.push_back(objects.ReadString(section, "Filename", ""));
  ASSERT_EQ(named.size(), 3u + 3u + 3u);
  for (const std::string& name : named) {
    ASSERT_TRUE(qmtest::PathExists(File(name))) << name;
    EXPECT_TRUE(ReadFileBytes(File(name)) == ReadFileBytes(again.File(name))) << name;
  }
}

}  // namespace
