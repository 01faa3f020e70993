/*
 * Tests for the Studio's scene: opening scene folders, programs that carry a scene and project
 * files; starting a scene from a picture; reporting problems; saving and building. Small helpers
 * make scenes, pictures and fake programs in temporary folders. Each test then checks what Save,
 * SaveAs, Build or FillProject produce against the source files, against the real qzscene tool, or
 * against what qm::TProject loads back. Refusals arrive as EStudioError and their messages are
 * compared word for word. The tests follow one order of calls: Open or NewFromPicture, then edits,
 * then SaveAs or Save, and only then Build.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/uPaths.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "package/uProjectExtractor.h"
#include "project/uQZProject.h"
#include "sys/uSysFiles.h"
#include "uSceneBuilder.h"
#include "uStudioObjects.h"
#include "uStudioScene.h"
#include "uAsUser.h"
#include "uTestSupport.h"
#include "uToolCommon.h"

using namespace qmtest;
using namespace qzstudio;

namespace {

// The demo scene folder, from a macro the build defines. DemoProgram below is a built program that
// carries the same scene, and several tests compare bytes against one or the other.
const std::string DemoDir = QM_DEMO_SCENE_DIR;
// Opened in place of a folder: the scene is unpacked from this program's attached package and then
// compared with DemoDir.
const std::string DemoProgram = std::string(QM_BINARY_DIR) + "/demo/Lake.scr";
#ifdef _WIN32
// The player with no scene attached. Builds get it through --program, and the builder refuses one
// that already carries a scene (BuildNeedsASavedScene).
const std::string BareProgram = std::string(QM_BINARY_DIR) + "/quillmere.exe";
#else
const std::string BareProgram = std::string(QM_BINARY_DIR) + "/quillmere";
#endif


// Runs the real qzscene; its exit code.
int Qzscene(const std::string& Args) {
#ifdef _WIN32
  // cmd /c drops the first and the last quote of a line that starts with one.
  const std::string cmd = "\"" + ShellQuote(QZSCENE_PATH) + " " + Args + " >NUL 2>&1\"";
#else
  // Output is thrown away, so a test judges the tool only by the exit code it returns.
  const std::string cmd = ShellQuote(QZSCENE_PATH) + " " + Args + " >/dev/null 2>&1";
#endif
  // std::system returns a raw status, not the exit code, so it goes through qm::SysCommandExitCode
  // before callers compare it with 0.
  return qm::SysCommandExitCode(std::system(cmd.c_str()));
}

// Every entry of a folder (hidden ones too) with the bytes of the files.
[[maybe_unused]] std::map<std::string, TBytes> Snapshot(const std::string& Dir) {
  // Used only by the POSIX-only save tests further down, hence [[maybe_unused]] for Windows
  // builds. Comparing two snapshots shows any file that was added, removed or rewritten.
  std::map<std::string, TBytes> files;
  std::vector<std::string> names;
  qm::SysListFolder(Dir, names);
  // Entries that are not files, such as subfolders, map to empty bytes, so for them only their
  // names are compared.
  for (const std::string& name : names)
    files[name] = qm::FileExists(Dir + "/" + name) ? ReadFileBytes(Dir + "/" + name) : TBytes();
  return files;
}

void MakeFolder(const std::string& Path) { qm::SysMakeFolder(Path, false); }

// Colours vary along both axes, so a turn, a flip or a swapped width and height shows up. The
// casts wrap: at x = 39, red is 273, stored as 17.
qm::TBitmap32 Gradient(int32_t W, int32_t H) {
  qm::TBitmap32 b(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      b.SetPixel(x, y,
                 qm::Color32(static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 13), static_cast<uint8_t>(x ^ y)));
  // Returned by value, so each caller gets its own bitmap.
  return b;
}

// Pseudo-random pixels: a JPEG of them is mostly picture data, so that cutting it leaves the
// header whole.
qm::TBitmap32 Noise(int32_t W, int32_t H) {
  qm::TBitmap32 b(W, H);
  // A fixed seed, so every call yields the same picture and a test can rebuild it for comparison.
  uint32_t s = 12345;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      s = s * 1103515245u + 12345u;
      // s >> 8 never exceeds 0x00FFFFFF, so every pixel has an alpha byte of 0; only the colour
      // bytes are random.
      b.SetPixel(x, y, s >> 8);
    }
  return b;
}

TBytes PngBytes(const qm::TBitmap32& B, const TTempDir& Scratch) {
  // Every call writes the same scratch file. The bytes are read back before returning, so a later
  // call cannot change an earlier result.
  const std::string f = Scratch.File("scratch.png");
  qm::SavePng(B, f, false);
  return ReadFileBytes(f);
}


// The start of a PNG file that states a size of W x H (enough for a header check).
TBytes PngHeaderOnly(uint32_t W, uint32_t H) {
  // The file signature and the start of the IHDR chunk, whose 13-byte length is written as four
  // bytes.
  TBytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {W, H})
    for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  b.insert(b.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
  // No picture data follows. Only code that reads the size from the header can use this file,
  // which is how the huge.png case in the problems test gets its 17000x2.
  return b;
}

// One area, rain, two sound slots, a head sound, music and an objects file. The "\\n" in
// Description is an escape that Open turns into a real line break, as the tests at 600 and 655
// expect.
const char* const PondIni =
    "[Scene]\nTitle=Pond\nDescription=Still water\\nat noon\nBackground=pond.png\nMask=pond-mask.png\n"
    "SoundFile=wind.wav\nMusic=tune.mid\n"
    "[Area1]\nAmplitude=2\nWaveCount=8\nWaveAngle=360\nHorzWave=1\n"
    "[Weather]\nKind=rain\nCount=50\n"
    "[Sound0]\nFile=drip.wav\nPlayMode=1\nMinSeconds=3\nMaxSeconds=9\n"
    "[Sound1]\nFile=frog.wav\nPlayMode=2\nMinSeconds=20\n"
    "[Objects]\nFile=things.ini\n";

// CRLF line ends and an absolute Windows path. Tests expect this text back byte for byte, and the
// path kept as written (1134).
const char* const PondObjects = "[Obj0]\r\nObjType=IMG\r\nFilename=C:\\Art\\duck.png\r\nMotion=3\r\n";

// A small scene folder made in code: a 32x16 picture with water in its lower half, two sound
// slots, a looping sound, music and one object.
void WritePondScene(const std::string& Dir, const std::string& Ini = PondIni) {
  // Every file the scene names is written, so with PondIni the scene opens with no problems (948).
  MakeFolder(Dir);
  const std::string d = Dir + "/";
  qm::SavePng(Gradient(32, 16), d + "pond.png", false);
  qm::TBitmap32 mask(32, 16);
  // The top half, at y < 8, is left in this colour. The lower half becomes the water colour that
  // Open reads as area 1 (616). Neither counts as a stray colour in the note test.
  mask.Clear(0xFF000000u);
  for (int32_t y = 8; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) mask.SetPixel(x, y, 0xFF0000FFu);
  qm::SavePng(mask, d + "pond-mask.png", false);
  // The sounds and music are short texts: they are only copied and compared, never played.
  WriteFileText(d + "drip.wav", "RIFF drip WAVE");
  WriteFileText(d + "frog.wav", "RIFF frog WAVE");
  WriteFileText(d + "wind.wav", "RIFF wind WAVE");
  WriteFileText(d + "tune.mid", "MThd tune");
  qm::TBitmap32 duck(4, 4);
  duck.Clear(0xFFFFCC00u);
  qm::SavePng(duck, d + "duck.png", false);
  WriteFileText(d + "things.ini", PondObjects);
  // scene.ini is written last. Passing Ini lets a test give a changed or broken scene over the
  // same files.
  WriteFileText(d + "scene.ini", Ini);
}

// Program bytes that carry no scene.
void WriteFakeProgram(const std::string& Path) { WriteFileText(Path, std::string(4000, 'p')); }

// Passes only if Step throws EStudioError whose what() equals Message exactly. Returning normally
// is a failure, and any other exception leaves this function and fails the test.
void ExpectStudioError(const std::function<void()>& Step, const std::string& Message) {
  try {
    Step();
    ADD_FAILURE() << "no error; expected: " << Message;
  } catch (const EStudioError& e) {
    EXPECT_EQ(std::string(e.what()), Message);
  }
}

bool Contains(const std::vector<std::string>& List, const std::string& Item) {
  for (const auto& s : List)
    if (s == Item) return true;
  return false;
}

// Formats a list for a failure message, one indented line per item.
std::string Joined(const std::vector<std::string>& List) {
  std::string r;
  for (const auto& s : List) r += "  " + s + "\n";
  return r;
}

}  // namespace

// ---- round trips ----

TEST(StudioScene, DemoFolderSavedElsewhereBuildsTheSameProgram) {
  TTempDir tmp;
  TStudioScene scene;
  // The reference scene must open clean; any problem is printed through Joined.
  scene.Open(DemoDir);
  EXPECT_TRUE(scene.Problems().empty()) << Joined(scene.Problems());
  // After SaveAs the scene belongs to the new folder and counts as unchanged.
  scene.SaveAs(tmp.File("copy"));
  EXPECT_EQ(scene.Folder(), tmp.File("copy"));
  EXPECT_FALSE(scene.Modified);
  // Under one file name: a Windows saver carries its own name in its version resource.
  ASSERT_EQ(
      Qzscene("build " + ShellQuote(DemoDir) + " -o " + ShellQuote(tmp.File("Lake.scr")) + " --program " + ShellQuote(BareProgram)),
      0);
  ASSERT_EQ(Qzscene("build " + ShellQuote(tmp.File("copy")) + " -o " + ShellQuote(tmp.File("copy/Lake.scr")) +
                    " --program " + ShellQuote(BareProgram)),
            0);
  // Equal programs mean the saved copy holds everything the builder reads, in the same form.
  EXPECT_TRUE(ReadFileBytes(tmp.File("Lake.scr")) == ReadFileBytes(tmp.File("copy/Lake.scr")));
}

TEST(StudioScene, DemoProgramOpenedAndSavedRebuildsToTheSameBytes) {
  TTempDir tmp;
  std::string unpackedSound;
  {
    TStudioScene scene;
    // Opening a program unpacks its files into a private folder: Folder() stays empty while
    // Origin() names the program.
    scene.Open(DemoProgram);
    EXPECT_TRUE(scene.Folder().empty());
    EXPECT_EQ(scene.Origin(), DemoProgram);
    EXPECT_TRUE(scene.Notes.empty()) << Joined(scene.Notes);
    // The files are back under the names the scene stores.
    EXPECT_EQ(scene.Sounds[0].File, "lapping.wav");
    EXPECT_EQ(scene.Sounds[2].File, "bell.wav");
    EXPECT_EQ(scene.MusicFile, "music.mid");
    EXPECT_FALSE(scene.ThumbnailFile.empty()) << "the stored thumbnail was made from the PNG, not from this JPEG";
    // The path is kept to check, after the scene is gone, that the unpacked files went with it.
    unpackedSound = scene.ResolvePath(scene.Sounds[0].File);
    EXPECT_TRUE(qm::FileExists(unpackedSound));
    EXPECT_EQ(ReadFileBytes(scene.ResolvePath("gull.gif")), ReadFileBytes(DemoDir + "/gull.gif"));
    EXPECT_TRUE(scene.Problems().empty()) << Joined(scene.Problems());

    scene.SaveAs(tmp.File("lake"));
    for (const char* f :
         {"lapping.wav", "birdcall.wav", "bell.wav", "music.mid", "gull.gif", "boat.bmp", "objects.ini"})
      EXPECT_EQ(ReadFileBytes(tmp.File("lake/") + f), ReadFileBytes(DemoDir + "/" + f)) << f;
    // Built in-process this time rather than through the qzscene tool; the result must still match
    // the demo program byte for byte.
    qzscene::BuildScene(tmp.File("lake"), tmp.File("Lake.scr"), BareProgram);
    EXPECT_TRUE(ReadFileBytes(tmp.File("Lake.scr")) == ReadFileBytes(DemoProgram));
  }
  EXPECT_FALSE(qm::FileExists(unpackedSound)) << "the private folder outlived its scene";

  // A scene replaced by another takes its private folder with it.
  TStudioScene scene;
  scene.Open(DemoProgram);
  const std::string first = scene.ResolvePath("gull.gif");
  // A second Open on the same scene must delete the first unpacked folder and make a new one.
  scene.Open(DemoProgram);
  EXPECT_FALSE(qm::FileExists(first));
  EXPECT_TRUE(qm::FileExists(scene.ResolvePath("gull.gif")));
}

TEST(StudioScene, OpenEditSaveKeepsSoundsObjectsAndBuildText) {
  TTempDir tmp;
  const std::string dir = tmp.File("lake");
  {
    TStudioScene demo;
    demo.Open(DemoDir);
    demo.SaveAs(dir);
  }
  // Mixed CRLF and LF line ends and a leading indent: it must come back exactly as written.
  const std::string multiLine = "[Options]\r\nQuality=3\r\n  indented\n";
  TStudioScene scene;
  scene.Open(dir);
  scene.Title = "Lake at Night";
  scene.Weather.Count = 100;
  scene.BuildText = multiLine;
  // The fields are assigned directly, so Modified is set by hand as well before Save.
  scene.Modified = true;
  scene.Save();
  for (const char* f : {"lapping.wav", "birdcall.wav", "bell.wav", "music.mid", "gull.gif", "boat.bmp", "objects.ini"})
    EXPECT_EQ(ReadFileBytes(dir + "/" + f), ReadFileBytes(DemoDir + "/" + f)) << f;
  EXPECT_EQ(ReadFileText(dir + "/build.txt"), multiLine);
  // Text of several lines goes to build.txt and is named by [Build] File; a single line goes
  // inline as Text= (575).
  EXPECT_NE(ReadFileText(dir + "/scene.ini").find("[Build]\nFile=build.txt\n"), std::string::npos);

  TStudioScene again;
  // Open also takes the path of scene.ini; the folder becomes its parent (565).
  again.Open(dir + "/scene.ini");
  EXPECT_EQ(again.Folder(), dir);
  EXPECT_EQ(again.Title, "Lake at Night");
  EXPECT_EQ(again.Weather.Count, 100);
  EXPECT_EQ(again.BuildText, multiLine);
  EXPECT_EQ(again.ObjectsText, ReadFileText(DemoDir + "/objects.ini"));
  EXPECT_EQ(again.Description, scene.Description);
  // The description's line break survives a save and reopen.
  EXPECT_NE(again.Description.find('\n'), std::string::npos);

  again.BuildText = "one line";
  again.Save();
  EXPECT_NE(ReadFileText(dir + "/scene.ini").find("[Build]\nText=one line\n"), std::string::npos);
  // An empty program path builds a project file, which qm::TProject loads to confirm the title and
  // build text.
  again.Build(tmp.File("lake.qzp"), "");
  qm::TProject project;
  ASSERT_TRUE(project.LoadFromFile(tmp.File("lake.qzp"))) << project.LoadError;
  EXPECT_EQ(project.BuildText, "one line");
  EXPECT_EQ(project.Title, "Lake at Night");
}

// ---- loading ----

TEST(StudioScene, FolderIsReadAsTheBuilderReadsIt) {
  TTempDir tmp;
  const std::string dir = tmp.File("pond");
  std::string ini = PondIni;
  // "[Area1]" is 7 characters, so this renames the section to [Area3]. Areas 1 and 2 stay empty,
  // yet AreaCount becomes 3 (601).
  ini.replace(ini.find("[Area1]"), 7, "[Area3]");
  // Slot 2 has no file, so this slot is dropped, and a note says so (621).
  ini += "[Sound3]\nFile=late.wav\n";
  WritePondScene(dir, ini);
  qm::TBitmap32 mask;
  qm::LoadPng(dir + "/pond-mask.png", mask);
  // Two pixels in colours no area uses; Open turns them into no water (614, 615) and counts them
  // in the first note.
  mask.SetPixel(1, 1, 0xFF123456u);
  mask.SetPixel(2, 1, 0xFF00FF00u);
  qm::SavePng(mask, dir + "/pond-mask.png", false);

  TStudioScene scene;
  scene.Open(dir);
  EXPECT_EQ(scene.Description, "Still water\nat noon");
  EXPECT_EQ(scene.AreaCount, 3);
  EXPECT_EQ(scene.Areas[2].Amplitude, 2);
  EXPECT_EQ(scene.Areas[0].Amplitude, 0);
  // Kind=rain reads as 2. The speed and angle checked next are not in the ini and are filled in on
  // reading, while Opacity stays 0.
  EXPECT_EQ(scene.Weather.Kind, 2);
  EXPECT_EQ(scene.Weather.SpeedIndex, 10);
  EXPECT_EQ(scene.Weather.Angle, 90);
  EXPECT_EQ(scene.Weather.Opacity, 0) << "the player's default opacity is not written into the scene";
  EXPECT_EQ(scene.Sounds[1].File, "frog.wav");
  EXPECT_EQ(scene.Sounds[1].PlayMode, 2);
  EXPECT_TRUE(scene.Sounds[3].File.empty());
  EXPECT_EQ(scene.HeadSound, "wind.wav");
  EXPECT_EQ(scene.BackgroundFile, "pond.png");
  EXPECT_EQ(scene.ObjectsText, PondObjects);
  EXPECT_EQ(scene.Mask.Pixel(1, 1), qm::AreaColors[0]);
  EXPECT_EQ(scene.Mask.Pixel(2, 1), qm::AreaColors[0]);
  EXPECT_EQ(scene.Mask.Pixel(5, 12), qm::AreaColors[1]);
  ASSERT_EQ(scene.Notes.size(), 2u) << Joined(scene.Notes);
  EXPECT_EQ(
      scene.Notes[0],
      "2 pixels of the mask pond-mask.png were in no area colour; they are now no water, as the player takes them.");
  EXPECT_EQ(scene.Notes[1], "[Sound3] is left out: the sounds end at the first slot without a file.");
}

TEST(StudioScene, ProjectFileKeepsAThumbnailOnlyWhenItWasChosen) {
  TTempDir tmp;
  const std::string dir = tmp.File("pond");
  std::string ini = PondIni;
  // "pond.png" is 8 characters; the background becomes a JPEG, written just below.
  ini.replace(ini.find("pond.png"), 8, "pond.jpg");
  WritePondScene(dir, ini);
  WriteFileBytes(dir + "/pond.jpg", qm::EncodeJpeg(Gradient(32, 16), 90));
  const TBytes chosen = MakeJpeg(16, 8, 0x336699);
  WriteFileBytes(dir + "/thumb.jpg", chosen);

  struct TCase {
    const char* Thumbnail;
    bool Kept;
  } cases[] = {{"", false}, {"thumb.jpg", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Thumbnail);
    std::string withThumb = ini;
    // The Thumbnail key goes in before Mask=, inside [Scene]. The empty case writes the key with
    // no value.
    withThumb.insert(withThumb.find("Mask="), std::string("Thumbnail=") + c.Thumbnail + "\n");
    WriteFileText(dir + "/scene.ini", withThumb);
    // Built as a project file, then opened raw (652), not as a folder.
    qzscene::BuildScene(dir, tmp.File("pond.qzp"), "");
    TStudioScene scene;
    scene.Open(tmp.File("pond.qzp"));
    // The background must be the unpacked file, unchanged.
    EXPECT_EQ(ReadFileBytes(scene.ResolvePath(scene.BackgroundFile)), ReadFileBytes(dir + "/pond.jpg"));
    EXPECT_EQ(!scene.ThumbnailFile.empty(), c.Kept);
    if (c.Kept) {
      EXPECT_EQ(ReadFileBytes(scene.ResolvePath(scene.ThumbnailFile)), chosen);
    }
    // A project file read raw: the head sound stays apart and no opacity is made up.
    EXPECT_EQ(scene.HeadSound, "wind.wav");
    // From a raw project file the head sound stays apart from the slots, so slot 2 is still empty.
    EXPECT_TRUE(scene.Sounds[2].File.empty());
    EXPECT_EQ(scene.Weather.Opacity, 0);
    EXPECT_EQ(scene.Description, "Still water\nat noon");
  }
}

// Two different pictures stored under one name both survive the unpacking; equal ones share.
TEST(StudioScene, PackagedFilesOfOneNameAreKeptApart) {
  TTempDir tmp;
  // Three objects: two whose names reach boat.png through different folders, and one plain
  // boat.png. Their files are a, b and a again.
  qzscene::TProjectImage p = MakeProjectImage(8, 4);
  p.ObjectsText =
      "[Obj0]\r\nObjType=IMG\r\nFilename=a\\boat.png\r\n[Obj1]\r\nObjType=IMG\r\nFilename=b\\boat.png\r\n"
      "[Obj2]\r\nObjType=IMG\r\nFilename=boat.png\r\n";
  // Sound slot 0 takes the background's name, background.jpg, so unpacking must rename one of the
  // two.
  p.Slots[0].SetFileName("background.jpg");
  qm::TBitmap32 red(2, 2), blue(2, 2);
  red.Clear(0xFFFF0000u);
  blue.Clear(0xFF0000FFu);
  const TBytes a = PngBytes(red, tmp), b = PngBytes(blue, tmp), sound = ToBytes("RIFF sound WAVE");
  WriteFileBytes(tmp.File("clash.scr"),
                 MakeProgramWithScene(qzscene::WriteProjectBytes(p), {"sound0.jpg", "obj0.png", "obj1.png", "obj2.png"},
                                      {sound, a, b, a}));
  TStudioScene scene;
  scene.Open(tmp.File("clash.scr"));
  EXPECT_EQ(scene.Sounds[0].File, "background-2.jpg");
  EXPECT_EQ(ReadFileBytes(scene.ResolvePath("background-2.jpg")), sound);
  const std::vector<qzscene::TObjectEntry> objects = qzscene::ListObjects(scene.ObjectsText);
  ASSERT_EQ(objects.size(), 3u);
  // The first object keeps its stored name. The second holds different bytes and becomes
  // boat-2.png. The third holds the same bytes as the first and shares its file.
  EXPECT_EQ(objects[0].FileName, "a\\boat.png");
  EXPECT_EQ(objects[1].FileName, "boat-2.png");
  EXPECT_EQ(objects[2].FileName, "boat.png");
  EXPECT_EQ(ReadFileBytes(scene.ResolvePath(objects[0].FileName)), a);
  EXPECT_EQ(ReadFileBytes(scene.ResolvePath(objects[1].FileName)), b);
  EXPECT_EQ(ReadFileBytes(scene.ResolvePath(objects[2].FileName)), a);
  ASSERT_EQ(scene.Notes.size(), 2u) << Joined(scene.Notes);
  EXPECT_EQ(scene.Notes[1],
            "Two different files of the attached scene are named boat.png; the one of object 2 is now boat-2.png.");

  EXPECT_TRUE(scene.Problems().empty()) << Joined(scene.Problems());
  scene.SaveAs(tmp.File("saved"));
  EXPECT_EQ(ReadFileBytes(tmp.File("saved/boat.png")), a);
  EXPECT_EQ(ReadFileBytes(tmp.File("saved/boat-2.png")), b);
  EXPECT_EQ(ReadFileBytes(tmp.File("saved/background-2.jpg")), sound);
  // background.jpg keeps the real background, so the sound under the clashing name was the one
  // renamed.
  EXPECT_EQ(ReadFileBytes(tmp.File("saved/background.jpg")), p.Background);
}

TEST(StudioScene, NewFromPictureStartsASceneThatSavesAndBuilds) {
  TTempDir tmp;
  const qm::TBitmap32 picture = Gradient(40, 24);
  struct TCase {
    const char* Ext;
    TBytes Bytes;
  } cases[] = {
      {".jpg", qm::EncodeJpeg(picture, 90)},
      {".png", PngBytes(picture, tmp)},
      {".bmp", qmtest::MakeBmp24(picture)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ext);
    // The space in the file name checks that the title comes from the whole name without its
    // extension (715).
    const std::string file = tmp.File(std::string("Sunset Beach") + c.Ext);
    WriteFileBytes(file, c.Bytes);
    TStudioScene scene;
    scene.NewFromPicture(file);
    EXPECT_EQ(scene.Title, "Sunset Beach");
    ASSERT_EQ(scene.Picture.Width(), 40);
    ASSERT_EQ(scene.Picture.Height(), 24);
    EXPECT_EQ(scene.Mask.Width(), 40);
    EXPECT_EQ(scene.Mask.Height(), 24);
    // A new scene starts with no water anywhere, so AreaCount is 0.
    EXPECT_EQ(scene.Mask.Pixel(39, 23), qm::AreaColors[0]);
    EXPECT_EQ(scene.AreaCount, 0);
    EXPECT_TRUE(scene.Folder().empty());
    EXPECT_TRUE(scene.Modified);
    EXPECT_TRUE(scene.Problems().empty()) << Joined(scene.Problems());

    const std::string out = tmp.File(std::string("scene") + c.Ext);
    scene.SaveAs(out);
    EXPECT_EQ(scene.BackgroundFile, std::string("Sunset Beach") + c.Ext);
    const std::string ini = ReadFileText(out + "/scene.ini");
    // With no area the mask is neither named nor written (731).
    EXPECT_EQ(ini.find("Mask="), std::string::npos) << "a scene without water names no mask";
    EXPECT_FALSE(qm::FileExists(out + "/mask.png"));
    scene.Build(out + ".qzp", "");
    qm::TProject project;
    ASSERT_TRUE(project.LoadFromFile(out + ".qzp")) << project.LoadError;
    EXPECT_EQ(project.Width, 40);
    EXPECT_EQ(project.Height, 24);
    EXPECT_EQ(project.Title, "Sunset Beach");
  }
}

// A photo taken with the camera on its side: the JPEG holds it sideways and says so. The scene
// is upright, and the saved scene holds the upright picture under a name of its own, the
// photograph left as it was; a turn by the user is saved the same way.
TEST(StudioScene, SidewaysPhotoIsUprightAndSavedUpright) {
  TTempDir tmp;
  // Stored 40 x 24: red on the left, blue on the right; orientation 6 puts its left side on top.
  qm::TBitmap32 stored(40, 24);
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 40; ++x) stored.SetPixel(x, y, x < 20 ? qm::Color32(230, 20, 20, 0) : qm::Color32(20, 20, 230, 0));
  // Orientation 6 means the picture is stored sideways, so the scene swaps its width and height
  // (758).
  const TBytes photo = WithExifOrientation(qm::EncodeJpeg(stored, 95), 6, true);
  const std::string file = tmp.File("evening.jpg");
  WriteFileBytes(file, photo);
  auto red = [](uint32_t C) { return ((C >> 16) & 0xFF) > 180 && (C & 0xFF) < 80; };
  auto blue = [](uint32_t C) { return ((C >> 16) & 0xFF) < 80 && (C & 0xFF) > 180; };

  TStudioScene scene;
  scene.NewFromPicture(file);
  ASSERT_EQ(scene.Picture.Width(), 24);
  ASSERT_EQ(scene.Picture.Height(), 40);
  EXPECT_EQ(scene.Mask.Width(), 24);
  EXPECT_EQ(scene.Mask.Height(), 40);
  // In the upright picture red is at the top and blue at the bottom.
  EXPECT_TRUE(red(scene.Picture.Pixel(12, 5))) << std::hex << scene.Picture.Pixel(12, 5);
  EXPECT_TRUE(blue(scene.Picture.Pixel(12, 34))) << std::hex << scene.Picture.Pixel(12, 34);

  const std::string out = tmp.File("scene");
  scene.SaveAs(out);
  // The turned picture is saved under a new -upright name, with orientation 1 (770). The
  // photograph keeps its bytes (777) and is not copied (778).
  EXPECT_EQ(scene.BackgroundFile, "evening-upright.jpg");
  EXPECT_NE(ReadFileText(out + "/scene.ini").find("Background=evening-upright.jpg"), std::string::npos);
  const TBytes saved = ReadFileBytes(out + "/evening-upright.jpg");
  EXPECT_EQ(qm::JpegOrientation(saved.data(), saved.size()), 1);
  qm::TBitmap32 back;
  qm::DecodeJpeg(saved.data(), saved.size(), back);
  ASSERT_EQ(back.Width(), 24);
  ASSERT_EQ(back.Height(), 40);
  EXPECT_TRUE(red(back.Pixel(12, 5)));
  EXPECT_TRUE(blue(back.Pixel(12, 34)));
  EXPECT_EQ(ReadFileBytes(file), photo) << "the photograph was changed";
  EXPECT_FALSE(qm::FileExists(out + "/evening.jpg")) << "the sideways original was copied too";
  scene.Build(out + ".qzp", "");
  qm::TProject project;
  ASSERT_TRUE(project.LoadFromFile(out + ".qzp")) << project.LoadError;
  EXPECT_EQ(project.Width, 24);
  EXPECT_EQ(project.Height, 40);

  // Opened again, it is read as saved; a flip by the user is written over the scene's own copy.
  TStudioScene again;
  again.Open(out);
  EXPECT_EQ(again.Picture.Width(), 24);
  // A horizontal flip keeps the rows, so blue stays at the bottom (795). The width also stays 24
  // (794).
  again.Turn(qm::TTurn::FlipHorizontal);
  again.Save();
  // The scene already owns this file, so the flip overwrites it under the same name.
  EXPECT_EQ(again.BackgroundFile, "evening-upright.jpg");
  const TBytes flipped = ReadFileBytes(out + "/evening-upright.jpg");
  qm::DecodeJpeg(flipped.data(), flipped.size(), back);
  ASSERT_EQ(back.Width(), 24);
  EXPECT_TRUE(blue(back.Pixel(12, 34)));

  // A PNG turned by the user is saved as PNG, losslessly.
  const std::string pngFile = tmp.File("chart.png");
  qm::SavePng(Gradient(8, 6), pngFile, false);
  TStudioScene png;
  png.NewFromPicture(pngFile);
  // A PNG has no stored orientation, so a new scene from it is not marked turned; only the later
  // Turn makes it one.
  EXPECT_FALSE(png.PictureTurned);
  png.Turn(qm::TTurn::Left);
  png.SaveAs(tmp.File("chart"));
  EXPECT_EQ(png.BackgroundFile, "chart-upright.png");
  qm::TBitmap32 turned;
  qm::LoadPng(tmp.File("chart") + "/chart-upright.png", turned);
  qm::TBitmap32 want = Gradient(8, 6);
  // The expected result is made with the same turn function; only the low 24 bits are compared
  // (812).
  qm::TurnBitmap(want, qm::TTurn::Left);
  ASSERT_EQ(turned.Width(), 6);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(turned.Pixel(x, y) & 0xFFFFFF, want.Pixel(x, y) & 0xFFFFFF) << x << "," << y;
}

// Files that cannot be a scene are refused with the file and the reason, and the scene
// already open stays as it was.
TEST(StudioScene, BadFilesAreRefusedAndTheSceneStaysAsItWas) {
  TTempDir tmp;
  const std::string t = tmp.File("");
  WritePondScene(t + "pond");

  WriteFileText(t + "fake.png", "this is text");
  // A JPEG of noise is mostly picture data. Cut to two thirds, it keeps a whole header but loses
  // data, which gives the "cut short" message.
  TBytes cut = qm::EncodeJpeg(Noise(64, 64), 90);
  cut.resize(cut.size() * 2 / 3);
  WriteFileBytes(t + "cut.jpg", cut);
  TBytes huge = MakeJpeg(16, 8, 0x808080);
  // The header is patched to 20000 x 8, past the 16384-a-side limit quoted in the message.
  ASSERT_TRUE(PatchJpegSize(huge, 20000, 8));
  WriteFileBytes(t + "huge.jpg", huge);
  // Real JPEG bytes under a .gif name: the refusal comes from the extension.
  WriteFileBytes(t + "pic.gif", MakeJpeg(4, 4, 0));
  MakeFolder(t + "empty");
  WritePondScene(t + "nobg", "[Scene]\nTitle=No picture\n");
  WritePondScene(t + "gone", "[Scene]\nBackground=gone.png\n");
  std::string hail = PondIni;
  hail.replace(hail.find("Kind=rain"), 9, "Kind=hail");
  WritePondScene(t + "hail", hail);
  // Same ini and picture, but the mask is replaced by a 10x10 one to trigger the size mismatch.
  WritePondScene(t + "smallmask");
  qm::SavePng(qm::TBitmap32(10, 10), t + "smallmask/pond-mask.png", false);
  WriteFakeProgram(t + "Lake.scr");
  // A program whose package declares 2^31-1 resources in 6 bytes.
  TBytes declared(100, 'p');
  for (int i = 0; i < qm::PackageMarkerLength; ++i) declared.push_back(uint8_t(qm::PackageMarker[i] + 1));
  for (uint8_t b : {0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0, 0, 0}) declared.push_back(b);
  WriteFileBytes(t + "declared.scr", declared);
  WriteFileText(t + "bad.qzp", "QZ060698 and more bytes after the tag");
  qzscene::TProjectImage wrongMask = MakeProjectImage(8, 4);
  wrongMask.Mask = {10, 4, 400};
  // The message for this file names a 10x4 mask against the 8x4 picture.
  WriteFileBytes(t + "wrongmask.qzp", qzscene::WriteProjectBytes(wrongMask));

  struct TCase {
    bool New;
    std::string Path;
    std::string Message;
  } cases[] = {
      {true, t + "fake.png", t + "fake.png: not a PNG picture"},
      {true, t + "cut.jpg", t + "cut.jpg: the JPEG picture is cut short"},
      {true, t + "huge.jpg",
       t + "huge.jpg: JPEG: picture of 20000x8 pixels is beyond the limit of 16384 a side and 67108864 pixels"},
      {true, t + "pic.gif", t + "pic.gif: pictures must be JPEG, PNG or BMP"},
      {false, t + "empty", t + "empty: the folder holds no scene.ini"},
      {false, t + "nobg", t + "nobg/scene.ini: [Scene] names no Background"},
      {false, t + "gone", t + "gone/scene.ini: [Scene] Background=gone.png: there is no gone.png in the scene folder"},
      {false, t + "hail", t + "hail/scene.ini: [Weather] Kind must be none, snow, rain or a number, not 'hail'"},
      {false, t + "smallmask", t + "smallmask/pond-mask.png: the mask is 10x10 but the picture is 32x16"},
      {false, t + "Lake.scr", t + "Lake.scr: no scene is attached to this program"},
      {false, t + "declared.scr", t + "declared.scr: the package declares 2147483647 resources, more than its 6 bytes can hold"},
      {false, t + "bad.qzp", t + "bad.qzp: Incorrect Project File!"},
      {false, t + "wrongmask.qzp", t + "wrongmask.qzp: the mask is 10x4 but the picture is 8x4"},
      {false, t + "nothing-here", t + "nothing-here: no such file or folder"},
  };
  // Each case starts from an opened, edited, modified pond scene. After the refused call the
  // title, Modified, folder, picture size, head sound and background file must all be unchanged.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    TStudioScene scene;
    scene.Open(t + "pond");
    scene.Title = "edited";
    scene.Modified = true;
    // New selects NewFromPicture; otherwise Open is tried with the path.
    ExpectStudioError([&] { c.New ? scene.NewFromPicture(c.Path) : scene.Open(c.Path); }, c.Message);
    EXPECT_EQ(scene.Title, "edited");
    EXPECT_TRUE(scene.Modified);
    EXPECT_EQ(scene.Folder(), t + "pond");
    EXPECT_EQ(scene.Picture.Width(), 32);
    EXPECT_EQ(scene.HeadSound, "wind.wav");
    EXPECT_TRUE(qm::FileExists(scene.ResolvePath(scene.BackgroundFile)));
  }
}

// ---- problems ----

TEST(StudioScene, ProblemsNameWhatThePlayerWouldRefuseOrLose) {
  TTempDir tmp;
  const std::string dir = tmp.File("pond");
  WritePondScene(dir);
  TBytes bigThumb = MakeJpeg(16, 8, 0x808080);
  ASSERT_TRUE(PatchJpegSize(bigThumb, 20000, 8));
  WriteFileBytes(dir + "/big-thumb.jpg", bigThumb);
  // Only a header, stating 17000 x 2 pixels; the object-picture case uses it.
  WriteFileBytes(dir + "/huge.png", PngHeaderOnly(17000, 2));
  WriteFileText(dir + "/notes.txt", "not a picture");
  MakeFolder(tmp.File("elsewhere"));
  // Another frog.wav with different bytes, to clash with slot 2's frog.wav.
  WriteFileText(tmp.File("elsewhere/frog.wav"), "RIFF another frog WAVE");

  struct TCase {
    const char* Name;
    std::function<void(TStudioScene&)> Change;
    std::string Problem;
  } cases[] = {
      {"nine sounds",
       [](TStudioScene& s) {
         // All slots get a file; the message names slot 9 as the one that cannot be stored.
         for (auto& e : s.Sounds) e.File = "drip.wav";
       },
       "Sound slot 9 cannot be stored: a scene has at most eight sounds."},
      {"stray mask colour", [](TStudioScene& s) { s.Mask.SetPixel(3, 3, 0x00123456u); },
       "1 pixel of the mask is in no area colour; the player would take it as no water."},
      {"mask size", [](TStudioScene& s) { s.Mask.SetSize(10, 10); },
       "The mask is 10x10 pixels but the picture is 32x16; they must have one size."},
      {"thumbnail beyond the limits", [](TStudioScene& s) { s.ThumbnailFile = "big-thumb.jpg"; },
       "The thumbnail, big-thumb.jpg, is 20000x8 pixels, but pictures may have at most 16384 pixels a side and "
       "67108864 pixels in all."},
      {"object picture beyond the limits",
       [](TStudioScene& s) { s.ObjectsText = "[Obj0]\r\nObjType=IMG\r\nFilename=huge.png\r\n"; },
       "The picture of object 1, huge.png, is 17000x2 pixels, but pictures may have at most 16384 pixels a side and "
       "67108864 pixels in all."},
      {"missing file", [](TStudioScene& s) { s.Sounds[1].File = "gone.wav"; },
       "Sound slot 2, gone.wav, does not exist."},
      {"object without picture", [](TStudioScene& s) { s.ObjectsText = "[Obj0]\r\nObjType=GIF\r\nMotion=1\r\n"; },
       "Object 1 (section Obj0) names no picture."},
      {"object picture not a picture",
       [](TStudioScene& s) { s.ObjectsText = "[Obj0]\r\nObjType=IMG\r\nFilename=notes.txt\r\n"; },
       "The picture of object 1, notes.txt, is not a BMP, JPEG, PNG or GIF picture."},
      {"free slot first", [](TStudioScene& s) { s.Sounds[0].File.clear(); },
       "Sound slot 2 comes after the free slot 1; the sounds end at the first free slot, so fill the slots from the "
       "first on."},
      {"weather count", [](TStudioScene& s) { s.Weather.Count = 1001; },
       "The weather has 1001 particles; a scene may have 0 to 1000."},
      {"weather kind", [](TStudioScene& s) { s.Weather.Kind = 3; },
       "The weather kind 3 is none of 0 (none), 1 (snow) and 2 (rain)."},
      {"two files of one name", [&](TStudioScene& s) { s.Sounds[0].File = tmp.File("elsewhere/frog.wav"); },
       "Sound slot 2 and sound slot 1 are different files named frog.wav; a scene folder holds only one file of a "
       "name."},
      {"a name the folder keeps", [](TStudioScene& s) { s.MusicFile = "scene.ini"; },
       "The music is named scene.ini, a name the scene folder keeps for itself."},
      {"title with a line break", [](TStudioScene& s) { s.Title = "Pond\nat noon"; },
       "The title cannot hold a line break."},
      {"thumbnail of another kind", [](TStudioScene& s) { s.ThumbnailFile = "duck.gif"; },
       "The thumbnail duck.gif must be a JPEG, PNG or BMP picture."},
  };
  {
    // The unchanged scene must have no problems, so each case's problem comes from its change
    // alone.
    TStudioScene scene;
    scene.Open(dir);
    ASSERT_TRUE(scene.Problems().empty()) << Joined(scene.Problems());
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStudioScene scene;
    scene.Open(dir);
    c.Change(scene);
    const std::vector<std::string> problems = scene.Problems();
    EXPECT_TRUE(Contains(problems, c.Problem)) << Joined(problems);
    // Nothing is written while anything stands in the way; the message is the first problem.
    ASSERT_FALSE(problems.empty());
    // SaveAs must throw the first problem as its message, and create nothing (960).
    ExpectStudioError([&] { scene.SaveAs(tmp.File("out")); }, problems.front());
    EXPECT_FALSE(PathExists(tmp.File("out")));
  }
}

// ---- saving ----

namespace {

// A scene saved once to Dir, then changed: the next save has files to write.
[[maybe_unused]] void SavedThenChanged(TStudioScene& Scene, const std::string& Source, const std::string& Dir) {
  // Saves once, then changes the title and a mask pixel, so the next Save has files to rewrite.
  Scene.Open(Source);
  Scene.SaveAs(Dir);
  Scene.Title = "Changed";
  Scene.Mask.SetPixel(0, 0, qm::AreaColors[2]);
  Scene.Modified = true;
}

}  // namespace

// Folder modes and the file-size limit are POSIX matters.
#ifndef _WIN32
TEST(StudioScene, SaveIntoAFolderWithoutWriteRightsChangesNothing) {
  TTempDir tmp;
  // The check runs as an ordinary user, for whom folder modes hold (root passes them all).
  ASSERT_EQ(::chmod(tmp.Path().c_str(), 0777), 0);
  // Run as an ordinary user so folder modes apply. The lambda collects failures, and an empty
  // result is expected.
  EXPECT_EQ(AsAnOrdinaryUser([&] {
              std::vector<std::string> failures;
              WritePondScene(tmp.File("pond"));
              const std::string dir = tmp.File("saved");
              TStudioScene scene;
              SavedThenChanged(scene, tmp.File("pond"), dir);
              const auto before = Snapshot(dir);
              // 0555 takes write rights away from the saved folder.
              if (::chmod(dir.c_str(), 0555) != 0) return std::vector<std::string>{"cannot take the rights away"};
              // The first write refused is objects.ini.
              const std::string expected = dir + "/objects.ini: cannot write the file (Permission denied)";
              try {
                scene.Save();
                failures.push_back("no error; expected: " + expected);
              } catch (const EStudioError& e) {
                if (e.what() != expected) failures.push_back(std::string("the error: ") + e.what());
              }
              ::chmod(dir.c_str(), 0755);
              // The folder is restored to 0755 first, so the snapshot can be taken and the folder
              // cleaned up.
              if (Snapshot(dir) != before) failures.push_back("the saved folder changed");
              // A failed save must leave the scene marked as changed.
              if (!scene.Modified) failures.push_back("the scene is no longer marked as changed");
              return failures;
            }),
            "");
}

// A write that fails part way (here: a file over the process's file-size limit, as a full
// disk would) leaves every old file byte for byte and no temporary behind.
TEST(StudioScene, FailedSaveLeavesTheOldFilesAsTheyWere) {
  TTempDir tmp;
  WritePondScene(tmp.File("pond"));
  const std::string dir = tmp.File("saved");
  TStudioScene scene;
  SavedThenChanged(scene, tmp.File("pond"), dir);
  // 300004 bytes, past the 100000-byte limit set below, so the write fails partway through.
  WriteFileText(tmp.File("big.wav"), "RIFF" + std::string(300000, 'x'));
  scene.HeadSound = tmp.File("big.wav");
  const auto before = Snapshot(dir);
  // objects.ini must already exist, so a partial save that touched it would change the snapshot.
  ASSERT_GT(before.count("objects.ini"), 0u) << "objects.ini is written before the big file";

  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 100000;
  // The signal is ignored, so going past the limit makes the write fail with "File too large"
  // instead of ending the process.
  auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    scene.Save();
  } catch (const EStudioError& e) {
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The limit and the signal handler are restored before any expectation, so a failed check cannot
  // leave them set.
  std::signal(SIGXFSZ, oldSignal);

  EXPECT_EQ(message, dir + "/big.wav: cannot write the file (File too large)");
  EXPECT_EQ(Snapshot(dir), before);
  EXPECT_TRUE(scene.Modified);
  // The failed save leaves the absolute path. After a good save it becomes the bare name big.wav
  // (1044).
  EXPECT_EQ(scene.HeadSound, tmp.File("big.wav"));

  // With room again the same save goes through.
  scene.Save();
  EXPECT_EQ(ReadFileBytes(dir + "/big.wav"), ReadFileBytes(tmp.File("big.wav")));
  EXPECT_EQ(scene.HeadSound, "big.wav");
  TStudioScene again;
  again.Open(dir);
  EXPECT_EQ(again.Title, "Changed");
  EXPECT_EQ(again.Mask.Pixel(0, 0), qm::AreaColors[2]);
}
#endif

// Files chosen from anywhere end up in the scene folder, named relative to it.
TEST(StudioScene, SaveCopiesFilesChosenFromElsewhere) {
  TTempDir tmp;
  MakeFolder(tmp.File("pick"));
  WriteFileBytes(tmp.File("pick/shore.jpg"), MakeJpeg(24, 12, 0x406080));
  WriteFileText(tmp.File("pick/waves.wav"), "RIFF waves WAVE");
  WriteFileText(tmp.File("pick/gulls.wav"), "RIFF gulls WAVE");
  WriteFileText(tmp.File("pick/song.ogg"), "OggS song");
  qm::TBitmap32 duck(4, 4);
  duck.Clear(0xFFFFCC00u);
  qm::SavePng(duck, tmp.File("pick/duck.png"), false);
  TStudioScene scene;
  // The background is chosen from a folder outside the scene; the title shore comes from its name
  // (1077).
  scene.NewFromPicture(tmp.File("pick/shore.jpg"));
  scene.Sounds[0].File = tmp.File("pick/waves.wav");
  scene.HeadSound = tmp.File("pick/gulls.wav");
  scene.MusicFile = tmp.File("pick/song.ogg");
  TStudioObjects objects;
  objects.SetText("");
  objects.Add(tmp.File("pick/duck.png"), 12, 6, 24, 12);
  // The objects text names the duck's absolute path; after saving it names duck.png alone (1082).
  scene.ObjectsText = objects.Text();
  ASSERT_TRUE(scene.Problems().empty()) << Joined(scene.Problems());
  const std::string dir = tmp.File("scene");
  scene.SaveAs(dir);

  const std::string ini = ReadFileText(dir + "/scene.ini");
  for (const char* line : {"Background=shore.jpg\n", "SoundFile=gulls.wav\n", "Music=song.ogg\n", "File=waves.wav\n",
                           "File=objects.ini\n", "Title=shore\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
  for (const char* f : {"shore.jpg", "waves.wav", "gulls.wav", "song.ogg", "duck.png"})
    EXPECT_EQ(ReadFileBytes(dir + "/" + f), ReadFileBytes(tmp.File("pick/") + f)) << f;
  EXPECT_EQ(qzscene::ListObjects(ReadFileText(dir + "/objects.ini"))[0].FileName, "duck.png");
  EXPECT_EQ(scene.ObjectsText, ReadFileText(dir + "/objects.ini"));
  // After the copy, slot names are relative to the scene folder.
  EXPECT_EQ(scene.Sounds[0].File, "waves.wav");

  // The folder stands on its own: the picked files may go.
  RemoveTree(tmp.File("pick"));
  TStudioScene again;
  again.Open(dir);
  // After the picked files are deleted, the saved folder must still open without problems and
  // build.
  EXPECT_TRUE(again.Problems().empty()) << Joined(again.Problems());
  qzscene::BuildScene(dir, tmp.File("shore.qzp"), "");
  qm::TProject project;
  ASSERT_TRUE(project.LoadFromFile(tmp.File("shore.qzp"))) << project.LoadError;
  EXPECT_EQ(project.GetSoundCount(), 2);
  EXPECT_EQ(project.Objects.Count(), 1);
}

#ifndef _WIN32
// A folder's scene names files only in its folder: names that reach out (absolute, "..", a
// link out of the folder) are not followed, so a save never copies a file from elsewhere.
TEST(StudioScene, OpenTakesOnlyFilesInsideTheSceneFolder) {
  TTempDir tmp;
  MakeFolder(tmp.File("secret"));
  WriteFileText(tmp.File("secret/id_rsa"), "SECRET KEY");
  WriteFileText(tmp.File("secret/tune.mid"), "SECRET TUNE");
  const std::string dir = tmp.File("pond");
  std::string ini = PondIni;
  auto set = [&](const std::string& From, const std::string& To) { ini.replace(ini.find(From), From.size(), To); };

  // An absolute name whose file-name part is in the folder: the folder's file is taken, and
  // a save elsewhere copies that one.
  set("Music=tune.mid", "Music=" + tmp.File("secret/tune.mid"));
  // The music is named by an absolute path whose file name, tune.mid, is also in the folder. Open
  // takes the folder's file, so the copy gets "MThd tune" (1120).
  WritePondScene(dir, ini);
  {
    TStudioScene scene;
    scene.Open(dir);
    EXPECT_EQ(scene.MusicFile, "tune.mid");
    EXPECT_TRUE(scene.Problems().empty()) << Joined(scene.Problems());
    scene.SaveAs(tmp.File("copy"));
    EXPECT_EQ(ReadFileText(tmp.File("copy/tune.mid")), "MThd tune");
  }

  // Names whose file is only outside: not followed, each said, and a save copies none.
  set("File=drip.wav", "File=../secret/id_rsa");
  set("SoundFile=wind.wav", "SoundFile=key.wav");
  // The sound's path climbs out with "..", the head sound is a link that leads out of the folder,
  // and a new object names an absolute path outside (1128).
  WritePondScene(dir, ini);
  ASSERT_EQ(::symlink(tmp.File("secret/id_rsa").c_str(), (dir + "/key.wav").c_str()), 0);
  WriteFileText(dir + "/things.ini", std::string(PondObjects) + "[Obj1]\r\nObjType=IMG\r\nFilename=" +
                                        tmp.File("secret/id_rsa") + "\r\n");
  TStudioScene scene;
  scene.Open(dir);
  // The outside names are cut to their file-name part, and, as no such file is in the folder, each
  // becomes a problem (1136 to 1139).
  EXPECT_EQ(scene.Sounds[0].File, "id_rsa");
  EXPECT_EQ(qzscene::ListObjects(scene.ObjectsText)[1].FileName, "id_rsa");
  EXPECT_EQ(qzscene::ListObjects(scene.ObjectsText)[0].FileName, "C:\\Art\\duck.png");
  const std::vector<std::string> problems = scene.Problems();
  EXPECT_TRUE(Contains(problems, "Sound slot 1, id_rsa, does not exist.")) << Joined(problems);
  EXPECT_TRUE(Contains(problems, "The looping sound, key.wav: key.wav in the scene folder is a link that leads out of it."))
      << Joined(problems);
  EXPECT_TRUE(Contains(problems, "The picture of object 2, id_rsa, does not exist.")) << Joined(problems);
  EXPECT_THROW(scene.SaveAs(tmp.File("copy2")), EStudioError);
  // The refused SaveAs copies neither outside file.
  for (const char* f : {"id_rsa", "key.wav"}) EXPECT_FALSE(qm::FileExists(tmp.File("copy2/") + f)) << f;

  // A file the opening itself reads is refused naming its key.
  WritePondScene(dir, std::string(PondIni) + "[Build]\nFile=" + tmp.File("secret/id_rsa") + "\n");
  // A [Build] File outside the folder is read while opening, so Open itself refuses, naming the
  // key and value.
  ExpectStudioError([&] { TStudioScene other; other.Open(dir); },
                    dir + "/scene.ini: [Build] File=" + tmp.File("secret/id_rsa") +
                        ": there is no id_rsa in the scene folder");
}
#endif

TEST(StudioScene, BuildNeedsASavedScene) {
  TTempDir tmp;
  WriteFileBytes(tmp.File("shore.jpg"), MakeJpeg(24, 12, 0x406080));
  WriteFakeProgram(tmp.File("prog"));
  TStudioScene scene;
  scene.NewFromPicture(tmp.File("shore.jpg"));
  // Build needs a saved scene, Save needs a folder, and SaveAs provides both.
  ExpectStudioError([&] { scene.Build(tmp.File("a.scr"), tmp.File("prog")); },
                    "The scene has not been saved yet; save it before building.");
  ExpectStudioError([&] { scene.Save(); }, "The scene has no folder yet; choose one with Save As.");
  scene.SaveAs(tmp.File("shore"));
  scene.Build(tmp.File("a.scr"), tmp.File("prog"));
  EXPECT_TRUE(qm::FileExists(tmp.File("a.scr")));
  scene.Modified = true;
  // Unsaved changes also block Build, and nothing is written (1166).
  ExpectStudioError([&] { scene.Build(tmp.File("b.scr"), tmp.File("prog")); },
                    "The scene has changes that are not saved; save it before building.");
  EXPECT_FALSE(qm::FileExists(tmp.File("b.scr")));
  // The builder's own refusals come through as they are.
  scene.Modified = false;
  // The bare program given is a.scr, built above, which already carries a scene, so the builder's
  // refusal comes through unchanged.
  ExpectStudioError([&] { scene.Build(tmp.File("c.scr"), tmp.File("a.scr")); },
                    tmp.File("a.scr") + " already carries a scene; give the bare program");
}

// ---- the preview's project ----

TEST(StudioScene, FillProjectGivesWhatThePlayerLoadsFromTheBuiltScene) {
  TTempDir tmp;
  WritePondScene(tmp.File("pond"));
  // Both the demo folder and the pond folder are checked.
  for (const std::string& dir : {DemoDir, tmp.File("pond")}) {
    SCOPED_TRACE(dir);
    TStudioScene scene;
    scene.Open(dir);
    qm::TProject filled;
    scene.FillProject(filled);
    qzscene::BuildScene(dir, tmp.File("built.qzp"), "");
    qm::TProject loaded;
    ASSERT_TRUE(loaded.LoadFromFile(tmp.File("built.qzp"))) << loaded.LoadError;

    // The wave, weather and sound data are compared as raw bytes, so every field must match the
    // built scene exactly.
    EXPECT_EQ(std::memcmp(filled.WaveParams.data(), loaded.WaveParams.data(), sizeof(filled.WaveParams)), 0);
    EXPECT_EQ(std::memcmp(&filled.Weather, &loaded.Weather, sizeof(filled.Weather)), 0);
    EXPECT_EQ(std::memcmp(filled.Sounds.data(), loaded.Sounds.data(), sizeof(filled.Sounds)), 0);
    EXPECT_EQ(filled.Title, loaded.Title);
    EXPECT_EQ(filled.Description, loaded.Description);
    EXPECT_EQ(filled.ObjectsText, loaded.ObjectsText);
    EXPECT_EQ(filled.BuildText, loaded.BuildText);
    EXPECT_EQ(filled.Width, loaded.Width);
    EXPECT_EQ(filled.Height, loaded.Height);
    EXPECT_EQ(filled.Thumbnail.Width(), loaded.Thumbnail.Width());
    EXPECT_EQ(filled.Thumbnail.Height(), loaded.Thumbnail.Height());
    ASSERT_EQ(filled.Mask.Width(), loaded.Mask.Width());
    ASSERT_EQ(filled.Mask.Height(), loaded.Mask.Height());
    // Mask pixels are counted one by one, so a mismatch reports how many differ.
    int differing = 0;
    for (int32_t y = 0; y < filled.Mask.Height(); ++y)
      for (int32_t x = 0; x < filled.Mask.Width(); ++x) differing += filled.Mask.Pixel(x, y) != loaded.Mask.Pixel(x, y);
    EXPECT_EQ(differing, 0);
    ASSERT_EQ(filled.Objects.Count(), loaded.Objects.Count());
    ASSERT_GT(filled.Objects.Count(), 0);
    for (int32_t i = 0; i < filled.Objects.Count(); ++i) {
      auto* obj = dynamic_cast<qm::TAnimImgObject*>(filled.Objects.Items(i));
      ASSERT_NE(obj, nullptr);
      // Object pictures in the filled project point at files that exist.
      EXPECT_TRUE(qm::FileExists(obj->FFileName)) << obj->FFileName;
    }
  }

  // An unpacked scene points its objects at the unpacked pictures.
  TStudioScene lake;
  lake.Open(DemoProgram);
  qm::TProject project;
  lake.FillProject(project);
  ASSERT_EQ(project.Objects.Count(), 3);
  auto* gull = dynamic_cast<qm::TAnimImgObject*>(project.Objects.Items(0));
  ASSERT_NE(gull, nullptr);
  // The demo program's first object resolves to an unpacked file holding the demo's gull.gif
  // bytes.
  EXPECT_EQ(ReadFileBytes(gull->FFileName), ReadFileBytes(DemoDir + "/gull.gif"));
}

// A PNG with transparent parts is taken as the builder takes it: those pixels show the colour
// the file stores beneath them, and a note says so, when a picture starts a scene and when a
// scene folder with such a background opens. Opaque pictures, an alpha channel all 255
// included, get no note.
TEST(StudioScene, TransparentPngIsTakenWithANote) {
  TTempDir tmp;
  // 4 x 2: one pixel clear, one half transparent, the rest opaque.
  qm::TBitmap32 clear(4, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) clear.SetPixel(x, y, 0xFF000000u | uint32_t(0x102030 * (x + 1) + y));
  // One pixel fully clear and, below, one half transparent: 2 of the 8 pixels, which is the "25 %"
  // in the expected note.
  clear.SetPixel(1, 0, 0x00123456u);
  clear.SetPixel(2, 1, 0x80654321u);
  qm::TBitmap32 opaque = clear;
  opaque.SetPixel(1, 0, 0xFF123456u);
  opaque.SetPixel(2, 1, 0xFF654321u);
  struct TCase {
    const char* Name;
    const qm::TBitmap32* Picture;
    bool WithAlpha;
    const char* Share;  // the note's share, null for no note
  } cases[] = {
      {"clear.png", &clear, true, "(25 % of the picture)"},
      {"alpha-opaque.png", &opaque, true, nullptr},
      {"rgb.png", &opaque, false, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = tmp.File(c.Name);
    qm::SavePng(*c.Picture, file, c.WithAlpha);
    TStudioScene scene;
    scene.NewFromPicture(file);
    // The colour beneath, as the saver gets it.
    EXPECT_EQ(scene.Picture.Pixel(1, 0), 0x00123456u);
    EXPECT_EQ(scene.Picture.Pixel(2, 1), 0x00654321u);
    if (!c.Share) {
      EXPECT_TRUE(scene.Notes.empty()) << Joined(scene.Notes);
      continue;
    }
    ASSERT_EQ(scene.Notes.size(), 1u) << Joined(scene.Notes);
    // rfind from position 0 returning 0 means the note starts with this text.
    EXPECT_EQ(scene.Notes[0].rfind(std::string(c.Name) + " has transparent parts " + c.Share, 0), 0u) << scene.Notes[0];

    scene.SaveAs(tmp.File(std::string("scene-") + c.Name));
    TStudioScene reopened;
    reopened.Open(tmp.File(std::string("scene-") + c.Name));
    // Saving and reopening as a folder gives the same note.
    EXPECT_EQ(reopened.Notes, scene.Notes);
  }
  // Under one in a hundred still counts.
  qm::TBitmap32 big(30, 10);
  // One clear pixel out of 300 is about 0.3 %, so the note says "under 1 %".
  big.Clear(0xFF336699u);
  big.SetPixel(0, 0, 0x00336699u);
  qm::SavePng(big, tmp.File("big.png"), true);
  TStudioScene scene;
  scene.NewFromPicture(tmp.File("big.png"));
  ASSERT_EQ(scene.Notes.size(), 1u);
  EXPECT_NE(scene.Notes[0].find("(under 1 % of the picture)"), std::string::npos) << scene.Notes[0];
}
