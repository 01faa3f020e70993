#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/uPaths.h"
#include "gfx/uPng.h"
#include "package/uProjectExtractor.h"
#include "project/uQZProject.h"
#include "sys/uSysFiles.h"
#include "uSaverInstall.h"
#include "uTestSupport.h"

using namespace qmtest;

namespace {

struct TRun {
  int Code = -1;
  std::string Out, Err;
};


// Seconds, when given, bound the run (POSIX): a tool that would hang is ended and fails.
TRun Qz(const TTempDir& Dir, const std::string& Args, int Seconds = 0) {
  const std::string out = Dir.File("stdout.txt"), err = Dir.File("stderr.txt");
  std::string cmd = ShellQuote(QZSCENE_PATH) + " " + Args + " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
#ifndef _WIN32
  if (Seconds > 0) cmd = "timeout -k 5 " + std::to_string(Seconds) + " " + cmd;
#else
  (void)Seconds;
#endif
#ifdef _WIN32
  // cmd /c drops the first and the last quote of a line that starts with one.
  cmd = "\"" + cmd + "\"";
#endif
  TRun r;
  r.Code = qm::SysCommandExitCode(std::system(cmd.c_str()));
  r.Out = ReadFileText(out);
  r.Err = ReadFileText(err);
  return r;
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < Text.size()) {
    size_t nl = Text.find('\n', pos);
    if (nl == std::string::npos) nl = Text.size();
    lines.push_back(Text.substr(pos, nl - pos));
#ifdef _WIN32
    // The tool's output is text, which Windows ends with CR LF.
    if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
#endif
    pos = nl + 1;
  }
  return lines;
}

bool HasLine(const std::string& Text, const std::string& Line) {
  for (const auto& l : Lines(Text))
    if (l == Line) return true;
  return false;
}

// A program of 100 bytes with a package of the header naming Names, a small project and
// Extra as the further resources; Patch may change the package's bytes first.
TBytes FakeSaver(const std::vector<std::string>& Names, const std::vector<std::string>& Extra,
                 const std::function<void(TBytes&)>& Patch = nullptr) {
  std::vector<TBytes> res = {ToBytes(qzscene::MakeHeaderText(Names, false, false, "")),
                             qzscene::WriteProjectBytes(MakeProjectImage())};
  for (const std::string& e : Extra) res.push_back(ToBytes(e));
  TBytes pkg = qmtest::PackageBytes(res);
  if (Patch) Patch(pkg);
  pkg.insert(pkg.begin(), 100, 'p');
  return pkg;
}

// A scene folder: 320x40 background, a mask with 320x20 pixels of area 1 and a 10x10 block
// of area 3, one sound, a head sound, two objects and music.
class Qzscene : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string s = FScene.Path() + "/";
    qm::TBitmap32 bg(320, 40);
    bg.Clear(0xFF3070B0u);
    qm::SavePng(bg, s + "bg.png", false);
    qm::TBitmap32 mask(320, 40);
    mask.Clear(0xFF000000u);
    for (int32_t y = 20; y < 40; ++y)
      for (int32_t x = 0; x < 320; ++x) mask.SetPixel(x, y, 0xFF0000FFu);
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 100; x < 110; ++x) mask.SetPixel(x, y, 0xFFFF0000u);
    qm::SavePng(mask, s + "mask.png", false);
    WriteFileText(s + "rain.wav", "RIFF-rain");
    WriteFileText(s + "surf.wav", "RIFF-surf");
    WriteFileText(s + "boat.png", "boat picture");
    WriteFileText(s + "gull.gif", "gull picture");
    WriteFileText(s + "theme.mid", "MThd");
    WriteFileText(s + "objects.ini",
                  "[Obj0]\r\nObjType=IMG\r\nFilename=C:\\Scenes\\boat.png\r\n"
                  "[Obj1]\r\nObjType=GIF\r\nFilename=gull.gif\r\n"
                  "[Notes]\r\nText=not an object\r\n");
    WriteFileText(s + "scene.ini",
                  "[Scene]\nTitle=Harbour\nDescription=Boats\\nat dusk\nBackground=bg.png\nMask=mask.png\n"
                  "SoundFile=surf.wav\nMusic=theme.mid\n"
                  "[Area1]\nAmplitude=3\nWaveCount=12\nPhaseSpeed=20\nHorzWave=1\nWaveAngle=360\nMirror=1\n"
                  "[Area3]\nJitterRange=2\n"
                  "[Weather]\nKind=rain\nCount=200\nSpeedIndex=12\nAngle=80\nLength=15\n"
                  "[Sound0]\nFile=rain.wav\nPlayMode=1\nMinSeconds=10\nMaxSeconds=20\n"
                  "[Objects]\nFile=objects.ini\n");
    WriteFileText(FOut.File("prog"), std::string(5000, '\x7f'));
  }

  TTempDir FScene, FOut;
};

}  // namespace

TEST_F(Qzscene, BuildThenInfoDescribesTheProject) {
  TRun b = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("s.qzp")));
  ASSERT_EQ(b.Code, 0) << b.Err;
  TRun i = Qz(FOut, "info " + ShellQuote(FOut.File("s.qzp")));
  ASSERT_EQ(i.Code, 0) << i.Err;
  const char* expected[] = {
      "title: Harbour",
      "description: Boats\\nat dusk",
      "background: 320x40",
      "thumbnail: 160x20",
      "mask: 320x40",
      "area1_pixels: 6400",
      "area2_pixels: 0",
      "area3_pixels: 100",
      "area4_pixels: 0",
      "wave1: Amplitude=3 WaveCount=12 PhaseSpeed=20 Direction=0 HorzWave=1 VertWave=0 Perspective=0 WaveAngle=360 "
      "JitterRange=0 Mirror=1",
      "wave3: Amplitude=0 WaveCount=0 PhaseSpeed=0 Direction=0 HorzWave=0 VertWave=0 Perspective=0 WaveAngle=0 "
      "JitterRange=2 Mirror=0",
      "weather: Kind=2 Count=200 SpeedIndex=12 Angle=80 Length=15 Opacity=6",
      "sound_count: 2",
      "sound0: file=rain.wav mode=1 min=10 max=20",
      "sound1: file=surf.wav mode=0 min=0 max=0",
      "objects: 2",
      "object0: type=IMG file=C:\\Scenes\\boat.png",
      "object1: type=GIF file=gull.gif",
  };
  for (const char* line : expected) EXPECT_TRUE(HasLine(i.Out, line)) << line << "\n--- got:\n" << i.Out;
}

TEST_F(Qzscene, PackagedProgramListsExtractsAndDescribes) {
  ASSERT_EQ(Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("s.qzp"))).Code, 0);
  TRun b = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("Harbour.scr")) + " --program " +
                        ShellQuote(FOut.File("prog")));
  ASSERT_EQ(b.Code, 0) << b.Err;
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(::stat(FOut.File("Harbour.scr").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
#endif
  // The program image comes first, unchanged.
  const TBytes program = ReadFileBytes(FOut.File("Harbour.scr"));
  EXPECT_EQ(std::string(program.begin(), program.begin() + 5000), std::string(5000, '\x7f'));

  TRun l = Qz(FOut, "list " + ShellQuote(FOut.File("Harbour.scr")));
  ASSERT_EQ(l.Code, 0) << l.Err;
  const std::vector<std::string> names = {"QZHeader.dat", "QZTemp.qzp", "sound0.wav", "sound1.wav",
                                          "obj0.png",     "obj1.gif",   "music.mid"};
  const std::vector<std::string> listed = Lines(l.Out);
  ASSERT_EQ(listed.size(), names.size()) << l.Out;
  for (size_t k = 0; k < names.size(); ++k)
    EXPECT_EQ(listed[k].rfind(std::to_string(k) + " " + names[k] + " ", 0), 0u) << listed[k];

  TRun x = Qz(FOut, "extract " + ShellQuote(FOut.File("Harbour.scr")) + " -d " + ShellQuote(FOut.File("out")));
  ASSERT_EQ(x.Code, 0) << x.Err;
  EXPECT_EQ(ReadFileText(FOut.File("out/QZHeader.dat")),
            "[Header]\r\nSound=1\r\nMusic=1\r\nMusicFile=theme.mid\r\nRes0=QZHeader.dat\r\nRes1=QZTemp.qzp\r\n"
            "Res2=sound0.wav\r\nRes3=sound1.wav\r\nRes4=obj0.png\r\nRes5=obj1.gif\r\nRes6=music.mid\r\nResCount=7\r\n");
  EXPECT_EQ(ReadFileBytes(FOut.File("out/QZTemp.qzp")), ReadFileBytes(FOut.File("s.qzp")));
  EXPECT_EQ(ReadFileText(FOut.File("out/sound0.wav")), "RIFF-rain");
  EXPECT_EQ(ReadFileText(FOut.File("out/sound1.wav")), "RIFF-surf");
  EXPECT_EQ(ReadFileText(FOut.File("out/obj0.png")), "boat picture");
  EXPECT_EQ(ReadFileText(FOut.File("out/obj1.gif")), "gull picture");
  EXPECT_EQ(ReadFileText(FOut.File("out/music.mid")), "MThd");

  TRun fromProgram = Qz(FOut, "info " + ShellQuote(FOut.File("Harbour.scr")));
  TRun fromProject = Qz(FOut, "info " + ShellQuote(FOut.File("s.qzp")));
  ASSERT_EQ(fromProgram.Code, 0) << fromProgram.Err;
  EXPECT_EQ(fromProgram.Out, fromProject.Out);
}

TEST_F(Qzscene, FailuresGiveOneLineReasons) {
  WriteFileText(FOut.File("junk.qzp"), "QZ060697 but then nothing useful");
  WriteFileText(FOut.File("wrongtag.qzp"), "QZ060698xxxxxxxxxxxxxxxxxxxx");
  qzscene::TProjectImage overflow = MakeProjectImage(8, 4);
  overflow.Mask = {8, 4, 400};
  WriteFileBytes(FOut.File("overflow.qzp"), qzscene::WriteProjectBytes(overflow));
  struct TCase {
    std::string Args;
    const char* Reason;
  } cases[] = {
      {"info " + ShellQuote(FOut.File("wrongtag.qzp")), "Incorrect Project File!"},
      {"info " + ShellQuote(FOut.File("junk.qzp")), "past the end"},
      {"info " + ShellQuote(FOut.File("overflow.qzp")), "mask runs cover more than 8x4 pixels"},
      {"info " + ShellQuote(FOut.File("missing.qzp")), "cannot open"},
      {"list " + ShellQuote(FOut.File("prog")), "holds no resource package"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args);
    TRun r = Qz(FOut, c.Args);
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Out.empty()) << r.Out;
    EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
    EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
  }
}

TEST_F(Qzscene, BuildRefusesAMaskOfAnotherSize) {
  qm::TBitmap32 small(10, 10);
  qm::SavePng(small, FScene.File("mask.png"), false);
  TRun b = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("s.qzp")));
  EXPECT_EQ(b.Code, 1);
  EXPECT_NE(b.Err.find("is 10x10 but the background is 320x40"), std::string::npos) << b.Err;
  EXPECT_FALSE(PathExists(FOut.File("s.qzp")));
}

TEST_F(Qzscene, ExtractWritesOnlyBareNamesInsideTheFolder) {
  WriteFileBytes(FOut.File("evil.scr"),
                 FakeSaver({"QZHeader.dat", "QZTemp.qzp", "../escape.txt", "fine.txt"}, {"evil", "fine"}));
  qm::SysMakeFolder(FOut.File("d"), false);
  TRun x = Qz(FOut, "extract " + ShellQuote(FOut.File("evil.scr")) + " -d " + ShellQuote(FOut.File("d/x")));
  EXPECT_EQ(x.Code, 1);
  EXPECT_NE(x.Err.find("resource 2"), std::string::npos) << x.Err;
  EXPECT_FALSE(PathExists(FOut.File("d/escape.txt")));
  EXPECT_EQ(ReadFileText(FOut.File("d/x/fine.txt")), "fine");
}

#ifndef _WIN32
// A build that cannot be written whole (here over a file-size limit, as on a full disk) says
// so and leaves the saver it was to replace byte for byte, with no temporary file beside it.
TEST_F(Qzscene, AFailedBuildLeavesThePreviousSaverAsItWas) {
  WriteFileText(FOut.File("prog"), std::string(300000, '\x7f'));
  const std::string build = "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("out/MyScene.scr")) +
                            " --program " + ShellQuote(FOut.File("prog"));
  qm::SysMakeFolder(FOut.File("out"), false);
  ASSERT_EQ(Qz(FOut, build).Code, 0);
  const TBytes before = ReadFileBytes(FOut.File("out/MyScene.scr"));

  // An ignored SIGXFSZ makes a write past the limit fail instead of ending the tool.
  const std::string err = FOut.File("limited.err");
  const int code = qm::SysCommandExitCode(std::system(
      ("trap '' XFSZ; ulimit -f 200; " + ShellQuote(QZSCENE_PATH) + " " + build + " 2>" + ShellQuote(err)).c_str()));
  EXPECT_EQ(code, 1);
  EXPECT_NE(ReadFileText(err).find("cannot write"), std::string::npos) << ReadFileText(err);
  EXPECT_EQ(ReadFileBytes(FOut.File("out/MyScene.scr")), before);
  struct stat st;
  ASSERT_EQ(::stat(FOut.File("out/MyScene.scr").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  std::vector<std::string> names;
  ASSERT_TRUE(qm::SysListFolder(FOut.File("out"), names));
  EXPECT_EQ(names, std::vector<std::string>{"MyScene.scr"});
}
#endif

// Every file a build reads is a regular file of a sane size, checked on the file it opened:
// anything else named as scene.ini or by it fails at once with one line naming it, where a
// FIFO used to hold the build up for good and a device without end to be read until memory ran
// out. The bound only ends a build that hangs; a right one ends at once.
TEST_F(Qzscene, BuildReadsOnlyRegularFilesOfASaneSize) {
  const std::string base = ReadFileText(FScene.File("scene.ini"));
  auto withMusic = [&](const std::string& Name) {
    std::string t = base;
    t.replace(t.find("Music=theme.mid"), 15, "Music=" + Name);
    return t;
  };
  // Sparse: as large as they say without taking the disk.
  auto sized = [&](const std::string& Name, uintmax_t Bytes) {
    WriteFileText(FScene.File(Name), "");
    std::filesystem::resize_file(qm::SysFsPath(FScene.File(Name)), Bytes);
  };
  // The music streams through, so only the package's 32-bit size bounds it; a sound, which
  // the player loads whole, keeps the pictures' bound.
  sized("huge.mid", uintmax_t(2) << 30);
  sized("huge.wav", uintmax_t(257) << 20);
  sized("huge.png", uintmax_t(300) << 20);
  sized("huge.txt", uintmax_t(2) << 20);
  qm::SysMakeFolder(FScene.File("folder.mid"), false);
  struct TCase {
    std::string Ini;              // the scene's text, or empty for Make's scene.ini
    std::function<void()> Make;  // what else the case needs in the folder
    std::string Reason;
  } cases[] = {
      {"", [&] { qm::SysMakeFolder(FScene.File("scene.ini"), false); },
       "scene.ini: not a regular file"},
      {"", [&] { sized("scene.ini", uintmax_t(2) << 20); }, "scene.ini: too large (more than 1 MB)"},
      {withMusic("huge.mid"), nullptr, "[Scene] Music=huge.mid: too large (more than 2047 MB)"},
      {[&] {
         std::string t = base;
         t.replace(t.find("SoundFile=surf.wav"), 18, "SoundFile=huge.wav");
         return t;
       }(),
       nullptr, "[Scene] SoundFile=huge.wav: too large (more than 256 MB)"},
      {withMusic("folder.mid"), nullptr, "[Scene] Music=folder.mid: folder.mid in the scene folder is not a file"},
      {base + "[Build]\nFile=huge.txt\n", nullptr, "[Build] File=huge.txt: too large (more than 1 MB)"},
      {[&] {
         std::string t = base;
         t.replace(t.find("Background=bg.png"), 17, "Background=huge.png");
         return t;
       }(),
       nullptr, "[Scene] Background=huge.png: too large (more than 256 MB)"},
#ifndef _WIN32
      {"", [&] { ASSERT_EQ(::mkfifo(FScene.File("scene.ini").c_str(), 0600), 0); },
       "scene.ini: not a regular file"},
      {"", [&] { ASSERT_EQ(::symlink("/dev/zero", FScene.File("scene.ini").c_str()), 0); },
       "scene.ini: not a regular file"},
      {withMusic("pipe.mid"), [&] { ASSERT_EQ(::mkfifo(FScene.File("pipe.mid").c_str(), 0600), 0); },
       "[Scene] Music=pipe.mid: pipe.mid in the scene folder is not a file"},
#endif
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reason);
    qm::SysRemoveTree(FScene.File("scene.ini"));
    if (!c.Ini.empty()) WriteFileText(FScene.File("scene.ini"), c.Ini);
    if (c.Make) c.Make();
    TRun b = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("s.qzp")), 60);
    EXPECT_EQ(b.Code, 1);
    EXPECT_EQ(Lines(b.Err).size(), 1u) << b.Err;
    EXPECT_NE(b.Err.find(c.Reason), std::string::npos) << b.Err;
    EXPECT_FALSE(PathExists(FOut.File("s.qzp")));
  }
}

// Names from a crafted package reach the terminal with their control characters escaped.
TEST_F(Qzscene, ListAndExtractEscapeControlCharacters) {
  WriteFileBytes(FOut.File("esc.scr"),
                 FakeSaver({"QZHeader.dat", "QZTemp.qzp", "red\x1b[31m\a.txt", "bad/\x1b]0;t\x07x"}, {"a", "b"}));

  TRun l = Qz(FOut, "list " + ShellQuote(FOut.File("esc.scr")));
  EXPECT_EQ(l.Code, 0) << l.Err;
  EXPECT_TRUE(HasLine(l.Out, "2 red\\x1b[31m\\x07.txt 1")) << l.Out;
  EXPECT_TRUE(HasLine(l.Out, "3 bad/\\x1b]0;t\\x07x 1")) << l.Out;
  TRun x = Qz(FOut, "extract " + ShellQuote(FOut.File("esc.scr")) + " -d " + ShellQuote(FOut.File("x")));
  EXPECT_EQ(x.Code, 1);
  EXPECT_NE(x.Err.find("('red\\x1b[31m\\x07.txt')"), std::string::npos) << x.Err;
  EXPECT_NE(x.Err.find("('bad/\\x1b]0;t\\x07x')"), std::string::npos) << x.Err;
  for (const TRun* r : {&l, &x})
    for (const char c : r->Out + r->Err) EXPECT_FALSE(c == '\x1b' || c == '\a') << "a control character got through";
}

// Text from a scene reaches the terminal under the rule names in a package have: info's fields
// and a build's reasons show line breaks as \n and every other control character, C1 ones in
// UTF-8 included, as \xHH, so that a title cannot retitle the terminal or forge a line.
TEST_F(Qzscene, InfoAndBuildEscapeControlCharactersFromTheScene) {
  qzscene::TProjectImage p = MakeProjectImage();
  p.Title = "\x1b]0;owned\x07Harbour";
  p.Description = "one\r\ntwo\rthree\x1b[2J\xc2\x9b" "31m\x7f caf\xc3\xa9";
  p.Slots[0].SetFileName("bell\a.wav");
  p.ObjectsText = "[Obj0]\r\nObjType=IMG\r\nFilename=b\x1b[1mo.png\r\n";
  WriteFileBytes(FOut.File("esc.qzp"), qzscene::WriteProjectBytes(p));
  TRun i = Qz(FOut, "info " + ShellQuote(FOut.File("esc.qzp")));
  ASSERT_EQ(i.Code, 0) << i.Err;
  for (const char* line : {"title: \\x1b]0;owned\\x07Harbour",
                           "description: one\\ntwo\\x0dthree\\x1b[2J\\xc2\\x9b31m\\x7f caf\xc3\xa9",
                           "sound0: file=bell\\x07.wav mode=0 min=0 max=0",
                           "object0: type=IMG file=b\\x1b[1mo.png"})
    EXPECT_TRUE(HasLine(i.Out, line)) << line << "\n--- got:\n" << i.Out;

  std::string ini = ReadFileText(FScene.File("scene.ini"));
  ini.replace(ini.find("Music=theme.mid"), 15, "Music=a\x1b]0;x\x07\xc2\x9b.mid");
  WriteFileText(FScene.File("scene.ini"), ini);
  TRun b = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("s.qzp")));
  EXPECT_EQ(b.Code, 1);
  EXPECT_EQ(Lines(b.Err).size(), 1u) << b.Err;
  EXPECT_NE(b.Err.find("[Scene] Music=a\\x1b]0;x\\x07\\xc2\\x9b.mid: names no file"), std::string::npos) << b.Err;

  for (const std::string& text : {i.Out, b.Err})
    for (size_t k = 0; k < text.size(); ++k) {
      const auto u = static_cast<unsigned char>(text[k]);
      // Windows ends a line it prints with CR LF.
      const bool lineEnd = u == '\n' || (u == '\r' && k + 1 < text.size() && text[k + 1] == '\n');
      EXPECT_FALSE((u < 0x20 && !lineEnd) || u == 0x7f ||
                   (u == 0xc2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) < 0xa0))
          << "a control character got through at " << k;
    }
}

// A resource count that the package's bytes cannot hold is refused at once by every command
// that reads the package, before anything is kept for the declared entries.
TEST_F(Qzscene, ACountThePackageCannotHoldIsRefusedAtOnce) {
  WriteFileBytes(FOut.File("huge.scr"), FakeSaver({"QZHeader.dat", "QZTemp.qzp"}, {}, [](TBytes& Pkg) {
                   // The count field, right after the marker: 2^31-1.
                   for (int i = 0; i < 4; ++i) Pkg[size_t(qm::PackageMarkerLength + i)] = i == 3 ? 0x7f : 0xff;
                 }));
  for (const std::string cmd : {"list", "info", "extract"}) {
    SCOPED_TRACE(cmd);
    TRun r = Qz(FOut, cmd + " " + ShellQuote(FOut.File("huge.scr")) + (cmd == "extract" ? " -d " + ShellQuote(FOut.File("d")) : ""));
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
    EXPECT_NE(r.Err.find("declares 2147483647 resources, more than its"), std::string::npos) << r.Err;
  }
}

namespace {

qm::TBitmap32 LoadFrame(const std::string& File) {
  qm::TBitmap32 b;
  qm::LoadPng(File, b);
  return b;
}

bool SamePixels(const qm::TBitmap32& A, const qm::TBitmap32& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x)
      if (A.Pixel(x, y) != B.Pixel(x, y)) return false;
  return true;
}

}  // namespace

TEST_F(Qzscene, RenderWritesDeterministicFramesThatMove) {
  ASSERT_EQ(Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("s.qzp"))).Code, 0);
  for (const char* dir : {"a", "b"}) {
    TRun r = Qz(FOut, "render " + ShellQuote(FOut.File("s.qzp")) + " --frames 4 --out " + ShellQuote(FOut.File(dir)));
    ASSERT_EQ(r.Code, 0) << r.Err;
  }
  for (int k = 0; k < 4; ++k) {
    const std::string name = "/frame-000" + std::to_string(k) + ".png";
    qm::TBitmap32 a = LoadFrame(FOut.File("a") + name);
    qm::TBitmap32 b = LoadFrame(FOut.File("b") + name);
    EXPECT_EQ(a.Width(), 320);
    EXPECT_EQ(a.Height(), 40);
    EXPECT_TRUE(SamePixels(a, b)) << "frame " << k << " differs between two runs";
  }
  // Rain falls: consecutive frames are not the same picture.
  EXPECT_FALSE(SamePixels(LoadFrame(FOut.File("a/frame-0000.png")), LoadFrame(FOut.File("a/frame-0003.png"))));
  EXPECT_FALSE(qm::FileExists(FOut.File("a/frame-0004.png")));
}

TEST_F(Qzscene, RenderFitsTheSceneLikeTheSaver) {
  ASSERT_EQ(Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("s.qzp"))).Code, 0);
  struct TCase {
    const char* Args;
    int32_t Width, Height;
  } cases[] = {
      {"--width 640 --height 160 --stretch", 640, 160},
      {"--width 640 --height 160 --stretch --proportional", 640, 80},
      {"--width 640 --height 160", 320, 40},  // without --stretch the scene keeps its size
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string dir = FOut.File("fit" + std::to_string(n++));
    TRun r = Qz(FOut, "render " + ShellQuote(FOut.File("s.qzp")) + " --frames 1 --out " + ShellQuote(dir) + " " + c.Args);
    ASSERT_EQ(r.Code, 0) << c.Args << ": " << r.Err;
    qm::TBitmap32 f = LoadFrame(dir + "/frame-0000.png");
    EXPECT_EQ(f.Width(), c.Width) << c.Args;
    EXPECT_EQ(f.Height(), c.Height) << c.Args;
  }
}

TEST_F(Qzscene, RenderRefusesWhatDoesNotLoad) {
  WriteFileText(FOut.File("junk.qzp"), "not a project");
  TRun r = Qz(FOut, "render " + ShellQuote(FOut.File("junk.qzp")) + " --frames 1 --out " + ShellQuote(FOut.File("x")));
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
}

TEST_F(Qzscene, RenderOfAProgramLeavesARunningSaversSceneFolderAlone) {
  ASSERT_EQ(Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("Harbour.scr")) + " --program " +
                         ShellQuote(FOut.File("prog")))
                .Code,
            0);
  // A saver of the same name is running: its scene folder holds its extracted files.
  TTempDir runtime;
  TScopedPrivateBase base(runtime.Path());
  ASSERT_TRUE(qm::SysMakeFolder(base.Folder(), true));
  ASSERT_TRUE(qm::SysMakeFolder(base.Root() + "Harbour.scr", true));
  const std::string saverFile = base.Root() + "Harbour.scr/QZTemp.qzp";
  WriteFileText(saverFile, "the saver's project");
  // The tool inherits the private folder's place from this process.
  TRun r = Qz(FOut, "render " + ShellQuote(FOut.File("Harbour.scr")) + " --frames 1 --out " + ShellQuote(FOut.File("r")));
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(ReadFileText(saverFile), "the saver's project");
  EXPECT_TRUE(qm::FileExists(FOut.File("r/frame-0000.png")));
}

// A BMP background is encoded as a PNG one is: the same pixels give the same project.
TEST_F(Qzscene, BuildEncodesABmpBackgroundLikeAPngOne) {
  qm::TBitmap32 bg(320, 40);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 320; ++x)
      bg.SetPixel(x, y, qm::Color32(static_cast<uint8_t>(x * 255 / 319), static_cast<uint8_t>(y * 6), 0x80));
  qm::SavePng(bg, FScene.File("bg.png"), false);
  WriteFileBytes(FScene.File("bg.bmp"), MakeBmp24(bg));
  ASSERT_EQ(Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("png.qzp"))).Code, 0);
  const std::string ini = ReadFileText(FScene.File("scene.ini"));
  const std::string bmpIni = ini.substr(0, ini.find("Background=bg.png")) + "Background=bg.bmp" +
                             ini.substr(ini.find("Background=bg.png") + std::string("Background=bg.png").size());
  WriteFileText(FScene.File("scene.ini"), bmpIni);
  TRun b = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("bmp.qzp")));
  ASSERT_EQ(b.Code, 0) << b.Err;
  EXPECT_EQ(ReadFileBytes(FOut.File("bmp.qzp")), ReadFileBytes(FOut.File("png.qzp")));

  // A file that is no BMP is refused with the decoder's reason.
  WriteFileText(FScene.File("bg.bmp"), "BM but nothing else");
  TRun bad = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("bad.qzp")));
  EXPECT_EQ(bad.Code, 1);
  EXPECT_NE(bad.Err.find("BMP: "), std::string::npos) << bad.Err;
  EXPECT_FALSE(PathExists(FOut.File("bad.qzp")));
}

// [Build] File: the build text, line breaks and all, read from a file; it wins over Text.
TEST_F(Qzscene, BuildTakesTheBuildTextFromAFile) {
  const std::string text = "[Options]\r\nQuality=3\nName= spaced out \r\n";
  WriteFileText(FScene.File("build.txt"), text);
  struct TCase {
    const char* Build;
    std::string Expected;
  } cases[] = {
      {"[Build]\nText=one line\n", "one line"},
      {"[Build]\nFile=build.txt\n", text},
      {"[Build]\nText=one line\nFile=build.txt\n", text},
  };
  const std::string base = ReadFileText(FScene.File("scene.ini"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Build);
    WriteFileText(FScene.File("scene.ini"), base + c.Build);
    TRun b = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("s.qzp")));
    ASSERT_EQ(b.Code, 0) << b.Err;
    qm::TProject project;
    ASSERT_TRUE(project.LoadFromFile(FOut.File("s.qzp"))) << project.LoadError;
    EXPECT_EQ(project.BuildText, c.Expected);
  }
  WriteFileText(FScene.File("scene.ini"), base + "[Build]\nFile=missing.txt\n");
  TRun missing = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("m.qzp")));
  EXPECT_EQ(missing.Code, 1);
  EXPECT_NE(missing.Err.find("scene.ini: [Build] File=missing.txt: there is no missing.txt in the scene folder"),
            std::string::npos)
      << missing.Err;
}

// Every file a scene names comes from its folder: a name with a folder counts by its file-name
// part, a link out of the folder is refused, and the message names the key. A secret beside
// the folder never reaches the output.
TEST_F(Qzscene, BuildTakesOnlyFilesInsideTheSceneFolder) {
  WriteFileText(FOut.File("id_rsa"), "SECRET KEY");
  const std::string up = "../" + qm::ExtractFileName(FOut.Path()) + "/id_rsa";
  const std::string base = ReadFileText(FScene.File("scene.ini"));
  const std::string objects = ReadFileText(FScene.File("objects.ini"));
#ifndef _WIN32
  ASSERT_EQ(::symlink(FOut.File("id_rsa").c_str(), FScene.File("key.mid").c_str()), 0);
  ASSERT_EQ(::symlink("../", FScene.File("up").c_str()), 0);
#endif
  struct TCase {
    std::string Ini, Objects, Reason;
  } cases[] = {
      {base + "[Build]\nFile=" + up + "\n", objects, "[Build] File=" + up + ": there is no id_rsa in the scene folder"},
      {base + "[Build]\nFile=" + FOut.File("id_rsa") + "\n", objects, "there is no id_rsa in the scene folder"},
      {base + "[Sound1]\nFile=..\\..\\id_rsa\n", objects, "[Sound1] File=..\\..\\id_rsa: there is no id_rsa"},
      {base, objects + "[Obj2]\r\nObjType=IMG\r\nFilename=" + up + "\r\n",
       "objects.ini: [Obj2] Filename=" + up + ": there is no id_rsa in the scene folder"},
      {base + "[Build]\nFile=..\n", objects, "[Build] File=..: names no file"},
#ifndef _WIN32
      {[&] {
         std::string t = base;
         t.replace(t.find("Music=theme.mid"), 15, "Music=key.mid");
         return t;
       }(),
       objects, "[Scene] Music=key.mid: key.mid in the scene folder is a link that leads out of it"},
      {base + "[Build]\nFile=up\n", objects, "up in the scene folder is a link that leads out of it"},
#endif
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ini + c.Objects);
    WriteFileText(FScene.File("scene.ini"), c.Ini);
    WriteFileText(FScene.File("objects.ini"), c.Objects);
    TRun b = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("s.scr")) + " --program " +
                          ShellQuote(FOut.File("prog")));
    EXPECT_EQ(b.Code, 1);
    EXPECT_EQ(Lines(b.Err).size(), 1u) << b.Err;
    EXPECT_NE(b.Err.find(c.Reason), std::string::npos) << b.Err;
    EXPECT_FALSE(PathExists(FOut.File("s.scr")));
  }

  // What stays in: a Windows folder on a name that is in the scene folder, a name below the
  // folder, and a link that stays inside it.
  qm::SysMakeFolder(FScene.File("sub"), false);
  WriteFileText(FScene.File("sub/build.txt"), "from below");
  std::string inside = base + "[Sound1]\nFile=D:\\Sounds\\rain.wav\n[Build]\nFile=sub/build.txt\n";
#ifndef _WIN32
  ASSERT_EQ(::symlink("theme.mid", FScene.File("alias.mid").c_str()), 0);
  inside.replace(inside.find("Music=theme.mid"), 15, "Music=alias.mid");
#endif
  WriteFileText(FScene.File("scene.ini"), inside);
  WriteFileText(FScene.File("objects.ini"), objects);
  TRun b = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("s.scr")) + " --program " +
                        ShellQuote(FOut.File("prog")));
  ASSERT_EQ(b.Code, 0) << b.Err;
  TRun x = Qz(FOut, "extract " + ShellQuote(FOut.File("s.scr")) + " -d " + ShellQuote(FOut.File("out")));
  ASSERT_EQ(x.Code, 0) << x.Err;
  qm::TProject project;
  ASSERT_TRUE(project.LoadFromFile(FOut.File("out/QZTemp.qzp"))) << project.LoadError;
  EXPECT_EQ(project.BuildText, "from below");
  EXPECT_EQ(ReadFileText(FOut.File("out/sound1.wav")), "RIFF-rain");
  EXPECT_EQ(ReadFileText(FOut.File("out/music.mid")), "MThd");
}

#ifndef _WIN32
// The environment a command reads, set for one test and given back after it.
class TScopedEnv {
 public:
  TScopedEnv(const char* Name, const std::string& Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    ::setenv(Name, Value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (FOld) ::setenv(FName, FOld->c_str(), 1);
    else ::unsetenv(FName);
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

// `installed` lists the savers installed for the user and for everyone, one line each, the
// title quoted and escaped; a file of another origin in the hosts' folder is not one of them.
TEST_F(Qzscene, InstalledListsTheUsersSaversAndEveryones) {
  const std::string Home = FOut.File("home"), Root = FOut.File("root");
  ASSERT_TRUE(qm::SysMakeFolder(Home, false));
  TScopedEnv HomeEnv("HOME", Home), DestEnv("DESTDIR", Root);
  EXPECT_EQ(Qz(FOut, "installed").Out, "") << "nothing is installed yet";

  const std::string Prog = ShellQuote(FOut.File("prog"));
  TRun b = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("harbour.scr")) + " --program " + Prog);
  ASSERT_EQ(b.Code, 0) << b.Err;
  const std::string Ini = FScene.Path() + "/scene.ini";
  WriteFileText(Ini, "[Scene]\nTitle=Bay \"North\" \\ \x1b[31m\nBackground=bg.png\nMask=mask.png\n");
  b = Qz(FOut, "build " + ShellQuote(FScene.Path()) + " -o " + ShellQuote(FOut.File("bay.scr")) + " --program " + Prog);
  ASSERT_EQ(b.Code, 0) << b.Err;
  TRun i = Qz(FOut, "install " + ShellQuote(FOut.File("harbour.scr")));
  ASSERT_EQ(i.Code, 0) << i.Err;
  i = Qz(FOut, "install " + ShellQuote(FOut.File("bay.scr")) + " --system");
  ASSERT_EQ(i.Code, 0) << i.Err;
  // Beside them in the hosts' folder: a stock saver and a program of our prefix with no scene.
  const std::string Hacks = Root + "/usr/libexec/xscreensaver/";
  WriteFileText(Hacks + "maze", "#!/bin/sh\n");
  WriteFileText(Hacks + "quillmere-plain", std::string(5000, '\x7f'));

  const std::string Harbour = qzscene::InstalledName("Harbour"), Bay = qzscene::InstalledName("Bay \"North\" \\ \x1b[31m");
  TRun l = Qz(FOut, "installed");
  EXPECT_EQ(l.Code, 0) << l.Err;
  EXPECT_EQ(l.Out, Harbour + " \"Harbour\" user " + Home + "/.local/libexec/quillmere/" + Harbour + "\n" + Bay +
                       " \"Bay \\x22North\\x22 \\x5c \\x1b[31m\" system " + Hacks + Bay + "\n");

  // Uninstalled, a saver is no longer listed.
  ASSERT_EQ(Qz(FOut, "uninstall " + Harbour).Code, 0);
  EXPECT_EQ(Qz(FOut, "installed").Out, Bay + " \"Bay \\x22North\\x22 \\x5c \\x1b[31m\" system " + Hacks + Bay + "\n");
  EXPECT_EQ(Qz(FOut, "installed extra").Code, 2);
}
#endif
