#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "config/uSettings.h"
#include "sys/uSysFiles.h"
#include "uAsUser.h"
#include "uTestSupport.h"

using namespace qm;
using namespace qmtest;

TEST(Settings, FileNameReplacesTheLastExtension) {
  struct TCase {
    const char* Program;
    const char* Settings;
  } cases[] = {
      {"D:\\Savers\\Lake.scr", "D:\\Savers\\Lake.ini"},
      {"D:\\Savers\\my.lake.scr", "D:\\Savers\\my.lake.ini"},
      {"D:\\Savers\\LAKE", "D:\\Savers\\LAKE.ini"},
      {"/opt/savers/Lake.exe", "/opt/savers/Lake.ini"},
      {"/opt/my.savers/LAKE", "/opt/my.savers/LAKE.ini"},
      {"/opt/savers/quillmere-lake", "/opt/savers/quillmere-lake.ini"},
      {"/opt/savers/.lake", "/opt/savers/.lake.ini"},
      {"Lake.scr", "Lake.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetSettingsFileName(c.Program), c.Settings) << c.Program;
}

TEST(Settings, IntegerText) {
  struct TCase {
    const char* Text;
    std::optional<int32_t> Value;
  } cases[] = {
      {"30", 30},          {"-5", -5},          {"+7", 7},          {"0x1E", 30},
      {"0X1e", 30},        {"$1E", 30},         {"$FFFFFFFF", -1},  {"0x", std::nullopt},
      {"$", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"1.5", std::nullopt},
      {"-", std::nullopt}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt},
      {"$123456789", std::nullopt}, {"-$1E", std::nullopt}, {"0x0x1", std::nullopt}, {"12 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSettingsInteger(c.Text), c.Value) << '"' << c.Text << '"';
}

TEST(Settings, MissingFileGivesDefaultsAndIsNotCreated) {
  TTempDir dir;
  for (bool music : {false, true}) {
    TSaverSettings s = ReadSettings(dir.File("Lake.ini"), music);
    EXPECT_EQ(s.Speed, 100);
    EXPECT_TRUE(s.Stretch);
    EXPECT_FALSE(s.Proportional);
    EXPECT_TRUE(s.Sound);
    EXPECT_EQ(s.Music, music);
  }
  EXPECT_FALSE(PathExists(dir.File("Lake.ini")));
}

TEST(Settings, ReadsValuesWithTheirRules) {
  struct TCase {
    const char* Text;
    TSaverSettings Expected;
  } cases[] = {
      {"[Config]\r\nSpeed=0x1E\r\nStretch=2\r\nProportional=-1\r\nSound=0\r\nMusic=0\r\n", {30, true, true, false, false}},
      {"[config]\nspeed = 55\nSTRETCH=0\n", {55, false, false, true, false}},
      {"[Config]\nSpeed=abc\nStretch=\nSound=yes\n", {100, true, false, true, false}},
      {"[Config]\nSpeed=\n", {100, true, false, true, false}},
      {"[Other]\nSpeed=20\n[Config]\nMusic=1\n", {100, true, false, true, true}},
      {"Speed=20\n", {100, true, false, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TTempDir dir;
    WriteFileText(dir.File("s.ini"), c.Text);
    TSaverSettings s = ReadSettings(dir.File("s.ini"), false);
    EXPECT_EQ(s.Speed, c.Expected.Speed);
    EXPECT_EQ(s.Stretch, c.Expected.Stretch);
    EXPECT_EQ(s.Proportional, c.Expected.Proportional);
    EXPECT_EQ(s.Sound, c.Expected.Sound);
    EXPECT_EQ(s.Music, c.Expected.Music);
  }
}

TEST(Settings, WriteCreatesTheFileWithExactlyFiveKeys) {
  TTempDir dir;
  WriteSettings(dir.File("Lake.ini"), {45, false, true, false, true});
  EXPECT_EQ(ReadFileText(dir.File("Lake.ini")),
            "[Config]\r\nSpeed=45\r\nStretch=0\r\nProportional=1\r\nSound=0\r\nMusic=1\r\n");
  TSaverSettings s = ReadSettings(dir.File("Lake.ini"), false);
  EXPECT_EQ(s.Speed, 45);
  EXPECT_FALSE(s.Stretch);
  EXPECT_TRUE(s.Proportional);
  EXPECT_FALSE(s.Sound);
  EXPECT_TRUE(s.Music);
}

TEST(Settings, WriteReplacesInPlaceAndKeepsForeignLines) {
  TTempDir dir;
  const std::string before =
      "; my notes\r\n"
      "[Window]\r\n"
      "Speed=999\r\n"
      "\r\n"
      "[config]\r\n"
      "sound = 1\r\n"
      "Extra=keep\r\n"
      "speed=0x1E\r\n"
      "\r\n"
      "[Last]\r\n"
      "A=1";
  WriteFileText(dir.File("s.ini"), before);
  WriteSettings(dir.File("s.ini"), {200, true, false, false, false});
  EXPECT_EQ(ReadFileText(dir.File("s.ini")),
            "; my notes\r\n"
            "[Window]\r\n"
            "Speed=999\r\n"
            "\r\n"
            "[config]\r\n"
            "Sound=0\r\n"
            "Extra=keep\r\n"
            "Speed=200\r\n"
            "Stretch=1\r\n"
            "Proportional=0\r\n"
            "Music=0\r\n"
            "\r\n"
            "[Last]\r\n"
            "A=1");
  // A second write changes values only.
  WriteSettings(dir.File("s.ini"), {10, false, false, false, true});
  TSaverSettings s = ReadSettings(dir.File("s.ini"), false);
  EXPECT_EQ(s.Speed, 10);
  EXPECT_TRUE(s.Music);
  EXPECT_NE(ReadFileText(dir.File("s.ini")).find("[Window]\r\nSpeed=999\r\n"), std::string::npos);
}

TEST(Settings, WriteAppendsTheSectionWhenMissing) {
  TTempDir dir;
  WriteFileText(dir.File("s.ini"), "[Other]\nKey=v");
  WriteSettings(dir.File("s.ini"), {100, true, false, true, true});
  EXPECT_EQ(ReadFileText(dir.File("s.ini")),
            "[Other]\nKey=v\r\n[Config]\r\nSpeed=100\r\nStretch=1\r\nProportional=0\r\nSound=1\r\nMusic=1\r\n");
}

TEST(Settings, RefusedWriteThrowsWithThePath) {
  TTempDir dir;
  const std::string path = dir.File("no-such-folder/Lake.ini");
  try {
    WriteSettings(path, TSaverSettings{});
    FAIL() << "no exception";
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
  // A folder in the file's place is refused and left alone.
  SysMakeFolder(dir.File("Lake.ini"), true);
  EXPECT_THROW(WriteSettings(dir.File("Lake.ini"), TSaverSettings{}), EWriteError);
  EXPECT_TRUE(PathExists(dir.File("Lake.ini")));
}

namespace {

// A settings file whose values all change on the write below, and gets shorter, so a
// write in place that forgot to cut the file would leave a tail behind.
const char* const OldSettings = "; mine\r\n[Config]\r\nSpeed=-2147483648\r\nStretch=1\r\nProportional=0\r\nSound=1\r\nMusic=0\r\n";
const TSaverSettings NewValues = {7, false, true, false, true};
const char* const NewSettings = "; mine\r\n[Config]\r\nSpeed=7\r\nStretch=0\r\nProportional=1\r\nSound=0\r\nMusic=1\r\n";

// The entries of a folder, sorted; a leftover temporary file shows up here.
std::vector<std::string> SortedNames(const std::string& Folder) {
  std::vector<std::string> names;
  SysListFolder(Folder, names);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The rules every system has: a read-only file is refused and left as it was, and a file
// with a second name (a hard link) is written so that both names see the new values.
TEST(Settings, WriteRefusesAReadOnlyFileAndKeepsHardLinksTogether) {
  namespace fs = std::filesystem;
  {
    TTempDir dir;
    const std::string file = dir.File("Lake.ini");
    WriteFileText(file, OldSettings);
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    try {
      WriteSettings(file, NewValues);
      ADD_FAILURE() << "no exception";
    } catch (const EWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + file);
    }
    EXPECT_EQ(ReadFileText(file), OldSettings);
    EXPECT_EQ(SortedNames(dir.Path()), std::vector<std::string>{"Lake.ini"});
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  }
  {
    TTempDir dir;
    const std::string file = dir.File("Lake.ini");
    WriteFileText(file, OldSettings);
    fs::create_hard_link(file, dir.File("Twin.ini"));
    WriteSettings(file, NewValues);
    EXPECT_EQ(ReadFileText(file), NewSettings);
    EXPECT_EQ(ReadFileText(dir.File("Twin.ini")), NewSettings);
    EXPECT_EQ(SortedNames(dir.Path()), (std::vector<std::string>{"Lake.ini", "Twin.ini"}));
  }
  {
    // A plain file is replaced whole, and no temporary file stays behind.
    TTempDir dir;
    const std::string file = dir.File("Lake.ini");
    WriteFileText(file, OldSettings);
    WriteSettings(file, NewValues);
    EXPECT_EQ(ReadFileText(file), NewSettings);
    EXPECT_EQ(SortedNames(dir.Path()), std::vector<std::string>{"Lake.ini"});
  }
}

// Modes, owners, symbolic links and folders that refuse new files are POSIX matters.
#ifndef _WIN32
namespace {

struct stat LStatOf(const std::string& Path) {
  struct stat st {};
  EXPECT_EQ(::lstat(Path.c_str(), &st), 0) << Path;
  return st;
}

// The entries of a folder, sorted; a leftover temporary file shows up here.
std::vector<std::string> FolderNames(const std::string& Folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(Folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Settings, WriteRefusesAFileNobodyMayWrite) {
  // Tests run as root too, where open() would succeed on all of these: the refusal has to
  // come from the mode bits, not from the system saying no.
  struct TCase {
    mode_t Mode;
    bool ThroughLink;
  } cases[] = {{0444, false}, {0400, false}, {0555, false}, {0444, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.Mode << (c.ThroughLink ? " through a link" : ""));
    TTempDir dir;
    const std::string file = dir.File("Lake.ini");
    WriteFileText(file, OldSettings);
    ASSERT_EQ(::chmod(file.c_str(), c.Mode), 0);
    const std::string name = c.ThroughLink ? dir.File("Link.ini") : file;
    if (c.ThroughLink) {
      ASSERT_EQ(::symlink("Lake.ini", name.c_str()), 0);
    }
    const std::vector<std::string> before = FolderNames(dir.Path());
    const ino_t inode = LStatOf(file).st_ino;
    try {
      WriteSettings(name, NewValues);
      ADD_FAILURE() << "no exception";
    } catch (const EWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + name);
    }
    EXPECT_EQ(ReadFileText(file), OldSettings);
    struct stat after = LStatOf(file);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(after.st_mode & 07777, c.Mode);
    EXPECT_EQ(FolderNames(dir.Path()), before);
  }
}

TEST(Settings, WriteFollowsASymbolicLink) {
  // The link sits in one folder, its target in another: the target is the file written,
  // and its own folder is where the temporary file must go.
  struct TCase {
    const char* Name;
    bool Absolute;
    bool Chained;    // a link to a link to the file
    bool Dangling;   // the target does not exist yet
  } cases[] = {
      {"relative", false, false, false},
      {"absolute", true, false, false},
      {"chained", false, true, false},
      {"dangling", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    ASSERT_EQ(::mkdir(dir.File("links").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0755), 0);
    const std::string target = dir.File("real/Lake.ini");
    if (!c.Dangling) {
      WriteFileText(target, OldSettings);
      ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }
    const std::string linkText = c.Absolute ? target : std::string("../real/Lake.ini");
    const std::string link = dir.File("links/Lake.ini");
    if (c.Chained) {
      ASSERT_EQ(::symlink(linkText.c_str(), dir.File("links/middle").c_str()), 0);
      ASSERT_EQ(::symlink("middle", link.c_str()), 0);
    } else {
      ASSERT_EQ(::symlink(linkText.c_str(), link.c_str()), 0);
    }
    const std::vector<std::string> linkFolder = FolderNames(dir.File("links"));

    WriteSettings(link, NewValues);

    ASSERT_TRUE(S_ISLNK(LStatOf(link).st_mode));
    char buf[256] = {};
    ASSERT_GT(::readlink(link.c_str(), buf, sizeof buf - 1), 0);
    EXPECT_EQ(std::string(buf), c.Chained ? std::string("middle") : linkText);
    struct stat st = LStatOf(target);
    ASSERT_TRUE(S_ISREG(st.st_mode));
    if (c.Dangling) {
      EXPECT_EQ(ReadFileText(target), "[Config]\r\nSpeed=7\r\nStretch=0\r\nProportional=1\r\nSound=0\r\nMusic=1\r\n");
    } else {
      EXPECT_EQ(ReadFileText(target), NewSettings);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(FolderNames(dir.File("links")), linkFolder);
    EXPECT_EQ(FolderNames(dir.File("real")), std::vector<std::string>{"Lake.ini"});
  }
}

// A link that another user planted is not followed, even by root: nothing is written
// through it, and the file it names stays as it was.
TEST(Settings, WriteRefusesALinkOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  TTempDir dir;
  ASSERT_EQ(::mkdir(dir.File("victim").c_str(), 0700), 0);
  const std::string target = dir.File("victim/passwd");
  WriteFileText(target, "root:x:0:0\n");
  const std::string link = dir.File("Lake.ini");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  try {
    WriteSettings(link, NewValues);
    ADD_FAILURE() << "no exception";
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + link);
  }
  EXPECT_EQ(ReadFileText(target), "root:x:0:0\n");
  EXPECT_TRUE(S_ISLNK(LStatOf(link).st_mode));
  // The same link, the user's own, is followed.
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  WriteSettings(link, NewValues);
  EXPECT_NE(ReadFileText(target).find("Speed=7"), std::string::npos);
}

TEST(Settings, WriteRefusesALinkLoop) {
  TTempDir dir;
  const std::string name = dir.File("Lake.ini");
  ASSERT_EQ(::symlink("Other.ini", name.c_str()), 0);
  ASSERT_EQ(::symlink("Lake.ini", dir.File("Other.ini").c_str()), 0);
  try {
    WriteSettings(name, NewValues);
    FAIL() << "no exception";
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + name);
  }
  EXPECT_TRUE(S_ISLNK(LStatOf(name).st_mode));
  EXPECT_TRUE(S_ISLNK(LStatOf(dir.File("Other.ini")).st_mode));
}

TEST(Settings, WriteInPlaceWhereTheFolderTakesNoNewFile) {
  // Two ways to make the folder refuse the temporary file. A 0555 folder refuses it only
  // to a user other than root, so that case is left out when a probe file gets created
  // anyway. A name of the longest length the folder allows leaves no room for the
  // temporary file's longer name, which fails for root as well, so one case always runs.
  struct TCase {
    const char* Name;
    bool LockedFolder;
  } cases[] = {{"0555 folder", true}, {"longest name", false}};
  int ran = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    std::string name = "Lake.ini";
    if (!c.LockedFolder) {
      long max = ::pathconf(dir.Path().c_str(), _PC_NAME_MAX);
      if (max <= 8 || max > 4096) continue;
      name = std::string(static_cast<size_t>(max) - 4, 'L') + ".ini";
    }
    const std::string file = dir.File(name);
    WriteFileText(file, OldSettings);
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    if (c.LockedFolder) {
      ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
      const std::string probe = dir.File("probe");
      int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        continue;
      }
    }
    const ino_t inode = LStatOf(file).st_ino;

    WriteSettings(file, NewValues);

    EXPECT_EQ(ReadFileText(file), NewSettings);
    struct stat st = LStatOf(file);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{name});
    ++ran;
  }
  EXPECT_GE(ran, 1);
}

TEST(Settings, WriteKeepsModeOwnerAndHardLinks) {
  TTempDir dir;
  const std::string file = dir.File("Lake.ini");
  WriteFileText(file, OldSettings);
  ASSERT_EQ(::chmod(file.c_str(), 0620), 0);
  // Only root can hand a file to someone else; elsewhere the file stays ours and the
  // owner check below still holds.
  const bool handedOver = ::chown(file.c_str(), 4321, 4322) == 0;
  const struct stat before = LStatOf(file);
  WriteSettings(file, NewValues);
  struct stat st = LStatOf(file);
  EXPECT_EQ(ReadFileText(file), NewSettings);
  EXPECT_EQ(st.st_mode & 07777, 0620u);
  EXPECT_EQ(st.st_uid, before.st_uid);
  EXPECT_EQ(st.st_gid, before.st_gid);
  if (handedOver) {
    EXPECT_EQ(st.st_uid, 4321u);
  }

  // A second name for the same file sees the new values: the write does not split them.
  ASSERT_EQ(::link(file.c_str(), dir.File("Twin.ini").c_str()), 0);
  WriteSettings(file, {300, true, false, true, false});
  const std::string expected = "; mine\r\n[Config]\r\nSpeed=300\r\nStretch=1\r\nProportional=0\r\nSound=1\r\nMusic=0\r\n";
  EXPECT_EQ(ReadFileText(file), expected);
  EXPECT_EQ(ReadFileText(dir.File("Twin.ini")), expected);
}
namespace {

// A small tmpfs mounted for the life of the object (root only).
class TSmallFileSystem {
 public:
  explicit TSmallFileSystem(const std::string& Dir, const char* Options) : FDir(Dir) {
    ::mkdir(Dir.c_str(), 0700);
    FMounted = ::mount("tmpfs", Dir.c_str(), "tmpfs", 0, Options) == 0;
  }
  ~TSmallFileSystem() {
    if (FMounted) ::umount2(FDir.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return FMounted; }

 private:
  std::string FDir;
  bool FMounted = false;
};

// Uses up the space, then the inodes, of the file system under Dir.
void FillUp(const std::string& Dir) {
  const std::string block(4096, 'x');
  if (FILE* f = std::fopen((Dir + "/filler").c_str(), "wb")) {
    std::setvbuf(f, nullptr, _IONBF, 0);
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
  }
  for (int i = 0; i < 1000; ++i) {
    const int fd = ::open((Dir + "/empty" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) break;
    ::close(fd);
  }
}

}  // namespace

// With neither a free inode nor free space, the temporary file cannot be made: the write
// fails and the file stays byte for byte as it was, never cut short by a write in place.
TEST(Settings, AFullDiskLeavesTheFileAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TTempDir dir;
  TSmallFileSystem fs(dir.File("small"), "size=16k,nr_inodes=8");
  if (!fs.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted here";
  const std::string file = dir.File("small/Lake.ini");
  // Just under a page: the four keys the write adds need a page more, which is not there.
  std::string old = "; " + std::string(4000, 'c') + "\r\n[Config]\r\nSpeed=5\r\n";
  old.insert(2, std::string(4090 - old.size(), 'd'));
  ASSERT_EQ(old.size(), 4090u);
  WriteFileText(file, old);
  FillUp(dir.File("small"));
  const std::vector<std::string> before = FolderNames(dir.File("small"));

  EXPECT_THROW(WriteSettings(file, NewValues), EWriteError);

  EXPECT_EQ(ReadFileText(file), old);
  EXPECT_EQ(FolderNames(dir.File("small")), before);
}

// Only a regular file of at most 1 MiB is read, opened without blocking: a FIFO (whose open
// would wait for a writer), a link to an endless device or a huge file gives the defaults at
// once, with one line on stderr.
TEST(Settings, ReadsOnlyARegularFileOfASaneSize) {
  const std::string speed = "[Config]\r\nSpeed=55\r\n";
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Make;
    int32_t Speed;
    const char* Said;  // part of the one line on stderr, or nothing
  } cases[] = {
      {"a FIFO", [](const std::string& F) { ASSERT_EQ(::mkfifo(F.c_str(), 0600), 0); }, 100, "is not a regular file"},
      {"a link to /dev/zero", [](const std::string& F) { ASSERT_EQ(::symlink("/dev/zero", F.c_str()), 0); }, 100,
       "is not a regular file"},
      {"a folder", [](const std::string& F) { ASSERT_EQ(::mkdir(F.c_str(), 0700), 0); }, 100, "is not a regular file"},
      {"1 MiB and a byte", [&](const std::string& F) { WriteFileText(F, speed + std::string((1 << 20) + 1 - speed.size(), ';')); },
       100, "is larger than 1048576 bytes"},
      {"1 MiB exactly", [&](const std::string& F) { WriteFileText(F, speed + std::string((1 << 20) - speed.size(), ';')); },
       55, nullptr},
      {"a link to a regular file", [&](const std::string& F) {
         WriteFileText(F + ".real", speed);
         ASSERT_EQ(::symlink((F + ".real").c_str(), F.c_str()), 0);
       }, 55, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string file = dir.File("Lake.ini");
    c.Make(file);
    testing::internal::CaptureStderr();
    const TSaverSettings s = ReadSettings(file, false);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.Speed, c.Speed);
    EXPECT_TRUE(s.Stretch);
    if (c.Said) {
      EXPECT_NE(said.find(c.Said), std::string::npos) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    // Nothing that is no regular file is ever written either.
    if (c.Speed == 100) {
      EXPECT_THROW(WriteSettings(file, NewValues), EWriteError);
    }
  }
}

#endif  // _WIN32

// ---- Where the settings live --------------------------------------------------------------

namespace {

// Sets (or, with nothing, removes) an environment variable until the end of the scope.
class TScopedEnv {
 public:
  TScopedEnv(std::string Name, const std::optional<std::string>& Value) : FName(std::move(Name)), FOld(SysGetEnv(FName)) {
    Value ? SysSetEnv(FName, *Value) : SysUnsetEnv(FName);
  }
  ~TScopedEnv() { FOld ? SysSetEnv(FName, *FOld) : SysUnsetEnv(FName); }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string FName;
  std::optional<std::string> FOld;
};

}  // namespace

TEST(SettingsFiles, WhereTheUserMayWriteBesideTheProgramNothingChanges) {
  TTempDir dir;
#ifndef _WIN32
  TTempDir config;
  TScopedEnv xdg("XDG_CONFIG_HOME", config.Path());
#endif
  // A name of its own, so that the user's real settings folder (Windows) meets no other.
  const std::string program = dir.File("Lake-" + std::to_string(SysProcessId()) + ".scr");
  const std::string own = GetUserSettingsFileName(program);
  ASSERT_FALSE(own.empty());
  // Even with a per-user file there, the folder the user may write is the settings' place.
  MakeUserSettingsFolder();
  WriteSettings(own, NewValues);
  const TSettingsFiles files = GetSettingsFiles(program);
  EXPECT_EQ(files.Read, GetSettingsFileName(program));
  EXPECT_EQ(files.Write, GetSettingsFileName(program));
  EXPECT_TRUE(SysDeleteFile(own));
}

#ifndef _WIN32

TEST(SettingsFiles, TheUsersOwnFileBearsTheWholeProgramName) {
  struct TCase {
    std::optional<std::string> Xdg, Home;
    const char* Program;
    const char* Own;
  } cases[] = {
      {"/cfg", "/home/u", "/usr/lib/xscreensaver/quillmere-lake", "/cfg/quillmere/quillmere-lake.ini"},
      {"/cfg/", "/home/u", "/opt/Lake.scr", "/cfg/quillmere/Lake.scr.ini"},
      {"relative", "/home/u", "/opt/my.lake.scr", "/home/u/.config/quillmere/my.lake.scr.ini"},
      {std::nullopt, "/home/u/", "/opt/LAKE", "/home/u/.config/quillmere/LAKE.ini"},
      {"", "relative", "/opt/LAKE", ""},
      {std::nullopt, std::nullopt, "/opt/LAKE", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Program);
    TScopedEnv xdg("XDG_CONFIG_HOME", c.Xdg);
    TScopedEnv home("HOME", c.Home);
    EXPECT_EQ(GetUserSettingsFileName(c.Program), c.Own);
  }
}

// A saver installed where the user may not write (/usr/lib/xscreensaver, System32): the
// settings are read beside it until the user's own file exists, and always written there.
TEST(SettingsFiles, AFolderTheUserCannotWriteGivesTheUsersOwnFile) {
  TTempDir dir;
  const bool root = ::geteuid() == 0;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string savers = dir.File("savers"), config = dir.File("config");
  ASSERT_EQ(::mkdir(savers.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(config.c_str(), 0755), 0);
  if (root) {
    ASSERT_EQ(::chown(config.c_str(), 65534, 65534), 0);
  }
  const std::string program = savers + "/Lake.scr", beside = savers + "/Lake.ini";
  const std::string shared = savers + "/Shared.scr", sharedIni = savers + "/Shared.ini";
  WriteFileText(beside, "[Config]\r\nSpeed=45\r\n");
  WriteFileText(sharedIni, OldSettings);
  ASSERT_EQ(::chmod(sharedIni.c_str(), 0666), 0);
  if (!root) {
    ASSERT_EQ(::chmod(savers.c_str(), 0555), 0);
  }

  EXPECT_EQ(AsAnOrdinaryUser([&] {
    std::vector<std::string> failures;
    auto expect = [&](bool Ok, const std::string& What) {
      if (!Ok) failures.push_back(What);
    };
    SysSetEnv("XDG_CONFIG_HOME", config);
    const std::string own = config + "/quillmere/Lake.scr.ini";
    TSettingsFiles files = GetSettingsFiles(program);
    expect(files.Read == beside, "read before the user's file exists: " + files.Read);
    expect(files.Write == own, "written: " + files.Write);
    expect(ReadSettings(files.Read, true).Speed == 45, "the file beside the program is read");
    try {
      MakeUserSettingsFolder();
      WriteSettings(files.Write, NewValues);
    } catch (const std::exception& e) {
      failures.push_back(e.what());
    }
    struct stat st {};
    expect(::stat((config + "/quillmere").c_str(), &st) == 0 && (st.st_mode & 0777) == 0700,
           "the user's folder is made for the user alone");
    files = GetSettingsFiles(program);
    expect(files.Read == own && files.Write == own, "once it exists the user's file is read: " + files.Read);
    expect(ReadSettings(files.Read, true).Speed == 7, "the user's file holds what was written");
    // A file beside the program that the user may write is still written in place there.
    files = GetSettingsFiles(shared);
    expect(files.Read == sharedIni && files.Write == sharedIni, "a writable file beside: " + files.Write);
    return failures;
  }),
            "");
  EXPECT_EQ(ReadFileText(beside), "[Config]\r\nSpeed=45\r\n") << "the file beside the program is left alone";
  if (!root) ::chmod(savers.c_str(), 0755);
}

#endif  // _WIN32
