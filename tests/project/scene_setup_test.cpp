/*
 * Tests how a scene file is unpacked and removed again. A scene file is program bytes followed by
 * a package whose first resource is a header listing the resource names; PrepareScene extracts the
 * resources into a folder for that scene under the private root from GetSceneTempRoot, loads the
 * project resource into a TProject and records the paths in TSceneFiles. CleanupScene or
 * RemoveSceneFolder takes that folder away afterwards, and RemoveStaleSceneFolders sweeps folders
 * no running instance holds. Each test gets a root of its own through the fixture.
 */
#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "project/uSceneSetup.h"
#include "sys/uSysFiles.h"
#include "uTestSupport.h"

using namespace qm;
using namespace qmtest;

namespace {

// Points the scene root at a fresh folder for the life of a test.
class SceneSetup : public ::testing::Test {
 protected:
  // The root GetSceneTempRoot is expected to return while FBase is in place.
  std::string Root() const { return FBase.Root(); }

  TTempDir FRuntime;
  TTempDir FWork;
  // Members are built in declaration order, so FRuntime must come before FBase, which takes its
  // path; they are destroyed in reverse, FBase first.
  TScopedPrivateBase FBase{FRuntime.Path()};
};

// A fatal assertion here ends only this helper, not the calling test.
void MakeFolder(const std::string& Path) { ASSERT_TRUE(SysMakeFolder(Path, true)) << Path; }

// A scene file: ProgramSize bytes of P, then the package holding Res in order.
TBytes Package(const std::vector<std::string>& Names, const std::vector<TBytes>& Res, size_t ProgramSize = 2000) {
  TBytes program(ProgramSize, 'P');
  TBytes pkg = qmtest::PackageBytes(Res);
  program.insert(program.end(), pkg.begin(), pkg.end());
  return program;
}

TBytes Header(const std::vector<std::string>& Names, bool Music, const std::string& MusicFile) {
  return ToBytes(qzscene::MakeHeaderText(Names, true, Music, MusicFile));
}

}  // namespace

// Five resources are unpacked into a folder named after the scene file; the project and music
// files are the entries named QZTemp.qzp and music.mid. Sound slots 0 and 1 come back pointing at
// the extracted sound0.wav and sound1.ogg, not at their stored names.
TEST_F(SceneSetup, UnpacksTheSceneAndPointsSoundsAtTheExtractedFiles) {
  qzscene::TProjectImage img = MakeProjectImage();
  img.Slots[0].SetFileName("C:\\Sounds\\surf.wav");
  img.Slots[1].SetFileName("gull.ogg");
  const TBytes project = qzscene::WriteProjectBytes(img);
  const std::vector<std::string> names = {"QZHeader.dat", "QZTemp.qzp", "sound0.wav", "sound1.ogg", "music.mid"};
  WriteFileBytes(FWork.File("Lake.scr"),
                 Package(names, {Header(names, true, "theme.mid"), project, ToBytes("wav"), ToBytes("ogg"), ToBytes("mid")}));

  TProject p;
  TSceneFiles f;
  PrepareScene(FWork.File("Lake.scr"), p, f, true);
  const std::string dir = Root() + "Lake.scr/";
  EXPECT_EQ(f.FTempDir, dir);
  ASSERT_EQ(f.FResFiles.size(), 5u);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(f.FResFiles[i], dir + names[i]);
  EXPECT_EQ(f.FProjectFile, dir + "QZTemp.qzp");
  EXPECT_TRUE(f.FMusicOn);
  EXPECT_EQ(f.FMusicFile, dir + "music.mid");
  EXPECT_EQ(ReadFileText(dir + "sound1.ogg"), "ogg");
  EXPECT_EQ(ReadFileBytes(f.FProjectFile), project);
  EXPECT_EQ(p.Title, img.Title);
  EXPECT_EQ(p.Sounds[0].FileName(), dir + "sound0.wav");
  EXPECT_EQ(p.Sounds[1].FileName(), dir + "sound1.ogg");

#ifndef _WIN32
  // The root must be a folder only its owner can read, write and enter.
  struct stat st;
  ASSERT_EQ(::lstat(Root().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif

  // Removes the scene folder with every file it extracted.
  CleanupScene(f);
  EXPECT_FALSE(PathExists(dir));
}

// With music not asked for, the header's music entry leaves FMusicOn false and no music file; the
// project still loads, as its width shows.
TEST_F(SceneSetup, MusicKeysOnlyWhenAsked) {
  const std::vector<std::string> names = {"QZHeader.dat", "QZTemp.qzp"};
  WriteFileBytes(FWork.File("a.scr"), Package(names, {Header(names, true, "x.mp3"), qzscene::WriteProjectBytes(MakeProjectImage())}));
  TProject p;
  TSceneFiles f;
  PrepareScene(FWork.File("a.scr"), p, f, false);
  EXPECT_FALSE(f.FMusicOn);
  EXPECT_TRUE(f.FMusicFile.empty());
  EXPECT_EQ(p.Width, 8);
  CleanupScene(f);
}

// Names with a folder part, a parent step, or nothing at all get an empty path and are written
// nowhere. ok.wav still gets resource 6, so skipped names do not shift which resource goes to
// which name.
TEST_F(SceneSetup, NamesWithFolderPartsAreWrittenNowhere) {
  const std::vector<std::string> names = {"QZHeader.dat", "QZTemp.qzp", "../escape.wav", "sub/x.wav", "", "..", "ok.wav"};
  std::vector<TBytes> res = {Header(names, false, ""), qzscene::WriteProjectBytes(MakeProjectImage())};
  for (size_t i = 2; i < names.size(); ++i) res.push_back(ToBytes(Numbered("resource ", static_cast<int>(i))));
  WriteFileBytes(FWork.File("evil.scr"), Package(names, res));
  TProject p;
  TSceneFiles f;
  PrepareScene(FWork.File("evil.scr"), p, f, true);
  const std::string dir = Root() + "evil.scr/";
  EXPECT_FALSE(PathExists(Root() + "escape.wav"));
  EXPECT_FALSE(PathExists(dir + "sub"));
  for (size_t i = 2; i <= 5; ++i) EXPECT_TRUE(f.FResFiles[i].empty()) << i;
  EXPECT_EQ(ReadFileText(dir + "ok.wav"), "resource 6");
  EXPECT_EQ(p.Width, 8);
  CleanupScene(f);
  EXPECT_FALSE(PathExists(dir));
}

// bare.scr has no package, one.scr only a header, and big.scr a header claiming 2000000000
// resources; FResFiles stays at two entries or fewer in each. Only big.scr carries the project, so
// only it loads one.
TEST_F(SceneSetup, MissingPackageOrProjectLeavesAnEmptyProject) {
  WriteFileText(FWork.File("bare.scr"), std::string(3000, 'x'));
  const std::vector<std::string> one = {"QZHeader.dat"};
  WriteFileBytes(FWork.File("one.scr"), Package(one, {Header(one, false, "")}));
  // A header claiming far more resources than the package holds.
  const std::string bigHeader = "[Header]\r\nRes0=QZHeader.dat\r\nRes1=QZTemp.qzp\r\nResCount=2000000000\r\n";
  WriteFileBytes(FWork.File("big.scr"), Package({}, {ToBytes(bigHeader), qzscene::WriteProjectBytes(MakeProjectImage())}));
  for (const char* name : {"bare.scr", "one.scr", "big.scr"}) {
    SCOPED_TRACE(name);
    TProject p;
    TSceneFiles f;
    PrepareScene(FWork.File(name), p, f, true);
    EXPECT_LE(f.FResFiles.size(), 2u);
    if (std::string(name) == "big.scr") {
      EXPECT_EQ(p.Width, 8);
    } else {
      EXPECT_TRUE(f.FProjectFile.empty());
      EXPECT_TRUE(p.Background.Empty());
      EXPECT_EQ(p.GetSoundCount(), 0);
    }
    // The header was extracted even where the list does not name it; nothing stays behind.
    CleanupScene(f);
    EXPECT_FALSE(PathExists(f.FTempDir));
  }
}

// The header calls itself Other.dat in its own list, yet the cleanup still removes the whole scene
// folder.
TEST_F(SceneSetup, CleanupRemovesAHeaderThatDoesNotListItself) {
  const std::vector<std::string> names = {"Other.dat", "QZTemp.qzp"};
  WriteFileBytes(FWork.File("odd.scr"), Package(names, {Header(names, false, ""), qzscene::WriteProjectBytes(MakeProjectImage())}));
  TProject p;
  TSceneFiles f;
  PrepareScene(FWork.File("odd.scr"), p, f, false);
  EXPECT_EQ(p.Width, 8);
  CleanupScene(f);
  EXPECT_FALSE(PathExists(Root() + "odd.scr"));
}

// A file the scene did not extract makes CleanupScene throw; RemoveSceneFolder then removes the
// folder anyway.
TEST_F(SceneSetup, CleanupThrowsWhenForeignFilesRemain) {
  const std::vector<std::string> names = {"QZHeader.dat", "QZTemp.qzp"};
  WriteFileBytes(FWork.File("b.scr"), Package(names, {Header(names, false, ""), qzscene::WriteProjectBytes(MakeProjectImage())}));
  TProject p;
  TSceneFiles f;
  PrepareScene(FWork.File("b.scr"), p, f, false);
  WriteFileText(f.FTempDir + "stray.txt", "x");
  EXPECT_THROW(CleanupScene(f), std::runtime_error);
  RemoveSceneFolder(f.FTempDir);
  EXPECT_FALSE(PathExists(f.FTempDir));
}

// Each obstacle is taken away again before the next check; with none left, GetSceneTempRoot makes
// the folder and returns Root().
TEST_F(SceneSetup, RootMustBePrivate) {
  // Open to others, a link, a file: each refused. Windows has neither modes nor links that
  // a user makes freely; a file in the folder's place is refused there too.
#ifndef _WIN32
  ::mkdir((FRuntime.Path() + "/quillmere").c_str(), 0755);
  EXPECT_THROW(GetSceneTempRoot(), std::runtime_error);
  ::rmdir((FRuntime.Path() + "/quillmere").c_str());
  ::symlink(FWork.Path().c_str(), (FRuntime.Path() + "/quillmere").c_str());
  EXPECT_THROW(GetSceneTempRoot(), std::runtime_error);
  ::unlink((FRuntime.Path() + "/quillmere").c_str());
#endif
  WriteFileText(FBase.Folder(), "");
  EXPECT_THROW(GetSceneTempRoot(), std::runtime_error);
  SysDeleteFile(FBase.Folder());
  EXPECT_EQ(GetSceneTempRoot(), Root());
}

#ifndef _WIN32
// With no XDG_RUNTIME_DIR, the root is quillmere- plus the user id under TMPDIR, made as a 0700
// folder. TMPDIR is restored before any check, so a failing expectation does not leave it changed
// for later tests.
TEST_F(SceneSetup, FallsBackToAPerUserFolderUnderTmp) {
  TTempDir tmp;
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string saved = oldTmp ? oldTmp : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", tmp.Path().c_str(), 1);
  const std::string root = GetSceneTempRoot();
  if (oldTmp) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  EXPECT_EQ(root, tmp.Path() + "/quillmere-" + std::to_string(::getuid()) + "/");
  struct stat st;
  ASSERT_EQ(::lstat(root.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}
#endif

// A plain file with the scene folder's name under the root makes PrepareScene throw.
TEST_F(SceneSetup, PrepareThrowsWhenTheSceneFolderCannotBeMade) {
  // A file standing where the scene folder should go.
  const std::string root = GetSceneTempRoot();
  WriteFileText(root + "c.scr", "");
  TProject p;
  TSceneFiles f;
  EXPECT_THROW(PrepareScene(FWork.File("c.scr"), p, f, false), std::runtime_error);
}

#ifndef _WIN32
// Links inside the folder, to a file and to a folder, are removed as links: their targets and the
// file inside the linked folder stay.
TEST_F(SceneSetup, RemoveSceneFolderNeverFollowsLinks) {
  const std::string root = GetSceneTempRoot();
  const std::string dir = root + "old.scr";
  ::mkdir(dir.c_str(), 0700);
  WriteFileText(dir + "/a.wav", "a");
  WriteFileText(FWork.File("precious"), "keep");
  ::mkdir(FWork.File("folder").c_str(), 0700);
  WriteFileText(FWork.File("folder/inside"), "keep");
  ::symlink(FWork.File("precious").c_str(), (dir + "/link").c_str());
  ::symlink(FWork.File("folder").c_str(), (dir + "/dirlink").c_str());
  RemoveSceneFolder(dir + "/");
  EXPECT_FALSE(PathExists(dir));
  EXPECT_EQ(ReadFileText(FWork.File("precious")), "keep");
  EXPECT_EQ(ReadFileText(FWork.File("folder/inside")), "keep");
  // A link in place of the folder goes itself; its target stays.
  ::symlink(FWork.File("folder").c_str(), dir.c_str());
  // The folder path itself is now a link; removing it deletes only the link.
  RemoveSceneFolder(dir);
  EXPECT_FALSE(PathExists(dir));
  EXPECT_EQ(ReadFileText(FWork.File("folder/inside")), "keep");
}
#endif

// Passing true as the sixth argument gives hosted1 a suffixed folder; hosted2 gets one only
// because plain holds the plain name. A suffixed folder is the scene name, a dot and 6 more
// characters before the slash, 7 longer than plain's, and each holds the same project bytes.
TEST_F(SceneSetup, InstancesSideBySideEachHoldAFolderTheCleanUpLeavesAlone) {
  const std::vector<std::string> names = {"QZHeader.dat", "QZTemp.qzp"};
  WriteFileBytes(FWork.File("Lake.scr"), Package(names, {Header(names, false, ""), qzscene::WriteProjectBytes(MakeProjectImage())}));
  TProject p1, p2, p3;
  TSceneFiles plain, hosted1, hosted2;
  PrepareScene(FWork.File("Lake.scr"), p1, plain, false);
  PrepareScene(FWork.File("Lake.scr"), p2, hosted1, false, std::string(), true);
  // The plain name is held by a running instance, so this one gets a folder of its own too.
  PrepareScene(FWork.File("Lake.scr"), p3, hosted2, false);
  EXPECT_EQ(plain.FTempDir, Root() + "Lake.scr/");
  for (const TSceneFiles* f : {&hosted1, &hosted2}) {
    EXPECT_EQ(f->FTempDir.rfind(Root() + "Lake.scr.", 0), 0u) << f->FTempDir;
    EXPECT_EQ(f->FTempDir.size(), plain.FTempDir.size() + 7) << f->FTempDir;
    EXPECT_EQ(ReadFileBytes(f->FProjectFile), ReadFileBytes(plain.FProjectFile));
  }
  EXPECT_NE(hosted1.FTempDir, hosted2.FTempDir);
  EXPECT_EQ(p3.Width, p1.Width);

  // Left by a killed process: nobody holds it.
  MakeFolder(Root() + "Lake.scr.dead00");
  WriteFileText(Root() + "Lake.scr.dead00/sound0.wav", "x");
  // Only the unheld folder goes; all three held ones keep their project files.
  RemoveStaleSceneFolders();
  EXPECT_FALSE(PathExists(Root() + "Lake.scr.dead00"));
  for (const TSceneFiles* f : {&plain, &hosted1, &hosted2}) EXPECT_TRUE(PathExists(f->FProjectFile)) << f->FTempDir;

  // Once let go of (as when the process ends), a folder left with files counts as stale.
  WriteFileText(hosted1.FTempDir + "stray.txt", "x");
  EXPECT_THROW(CleanupScene(hosted1), std::runtime_error);
  RemoveStaleSceneFolders();
  EXPECT_FALSE(PathExists(hosted1.FTempDir));
  // plain and hosted2 hold only extracted files, so their cleanups remove the folders entirely.
  CleanupScene(plain);
  CleanupScene(hosted2);
  EXPECT_FALSE(PathExists(plain.FTempDir));
  EXPECT_FALSE(PathExists(hosted2.FTempDir));
}

#ifndef _WIN32
// A root open to others is not used at all: the sweep neither throws nor removes the old scene
// folder inside it.
TEST_F(SceneSetup, CleanUpOfAnUnusableRootDoesNothing) {
  ::mkdir((FRuntime.Path() + "/quillmere").c_str(), 0755);
  ::mkdir((FRuntime.Path() + "/quillmere/Old.scr").c_str(), 0700);
  EXPECT_NO_THROW(RemoveStaleSceneFolders());
  EXPECT_TRUE(PathExists(FRuntime.Path() + "/quillmere/Old.scr"));
}
#endif
