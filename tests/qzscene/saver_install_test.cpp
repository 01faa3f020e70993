// Installing a built saver for the screen saver hosts: the names, the desktop entry, the
// edits of ~/.xscreensaver, and whole installs and uninstalls into a temporary home.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "config/uSettings.h"
#include "sys/uSysFiles.h"
#include "uSaverInstall.h"
#include "uSceneWriter.h"
#include "uTestSupport.h"

namespace {

using namespace qzscene;
using qmtest::ReadFileText;
using qmtest::TTempDir;
using qmtest::WriteFileText;

// The name a saver of "Lake at Dusk" is installed under, as the fixtures below install it.
const char LakeName[] = "quillmere-lake-at-dusk-5c5581";

TEST(SaverInstall, InstalledNameIsTheTitleMadeSafeAndKeptApart) {
  const struct {
    const char* Title;
    const char* Name;
  } Cases[] = {
      {"Lake at Dusk", LakeName},
      {"  Lake   at--Dusk!! ", "quillmere-lake-at-dusk-6cbc19"},
      {"../../etc/passwd", "quillmere-etc-passwd-adc9f5"},
      {"Caf\xe9 2024", "quillmere-caf-2024-9b693a"},
      {"ABC def", "quillmere-abc-def-aeeaa3"},
      // Case and punctuation alone tell these apart.
      {"My Scene", "quillmere-my-scene-d8f4df"},
      {"MY SCENE!", "quillmere-my-scene-890f41"},
      {"my scene", "quillmere-my-scene-661288"},
      // No Latin letters: the hash alone tells them apart.
      {"", "quillmere-scene-1c9d44"},
      {"!!!", "quillmere-scene-53a70f"},
      {"\xe6\xb9\x96\xe3\x81\xae\xe5\xa4\x95\xe6\x9a\xae\xe3\x82\x8c", "quillmere-scene-354fe8"},
      {"\xd0\x93\xd0\xbe\xd1\x80\xd0\xbd\xd0\xbe\xd0\xb5 \xd0\xbe\xd0\xb7\xd0\xb5\xd1\x80\xd0\xbe", "quillmere-scene-0c4ef7"},
      {"\xd0\x9b\xd0\xb5\xd1\x81", "quillmere-scene-fdd247"},
  };
  std::map<std::string, std::string> Seen;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    const std::string Name = InstalledName(C.Title);
    EXPECT_EQ(Name, C.Name);
    EXPECT_EQ(InstalledName(std::string(C.Title)), Name);
    // A safe file name: no '/', no leading '-' or '.', printable ASCII, the host's limit kept.
    EXPECT_LE(Name.size(), 64u);
    for (char Ch : Name) EXPECT_TRUE((Ch >= 'a' && Ch <= 'z') || (Ch >= '0' && Ch <= '9') || Ch == '-') << Name;
    const auto [At, New] = Seen.emplace(Name, C.Title);
    EXPECT_TRUE(New) << Name << " is also the name of " << At->second;
  }
  // Long titles that differ only past the cut still get names of their own, and none ends the
  // readable part in a '-'.
  const std::string A = InstalledName(std::string(40, 'a') + " " + std::string(40, 'b'));
  const std::string B = InstalledName(std::string(40, 'a') + " " + std::string(40, 'b') + "c");
  EXPECT_EQ(A.size(), 64u);
  EXPECT_NE(A, B);
  EXPECT_EQ(A.rfind("quillmere-aaaa", 0), 0u);
  EXPECT_EQ(InstalledName(std::string(46, 'a') + " b").find("--"), std::string::npos);
}

std::string Key(const std::string& Entry, const std::string& Name) {
  const std::string Prefix = "\n" + Name + "=";
  const size_t At = Entry.find(Prefix);
  if (At == std::string::npos) return "<none>";
  const size_t Start = At + Prefix.size();
  return Entry.substr(Start, Entry.find('\n', Start) - Start);
}

TEST(SaverInstall, DesktopEntryIsValidWhateverTheSceneSays) {
  const struct {
    std::string Title, Description, Program;
    std::string Name, Comment, Exec;
  } Cases[] = {
      {"Lake at Dusk", "Evening falls\r\nover a lake.", "/usr/libexec/xscreensaver/quillmere-lake", "Lake at Dusk",
       "Evening falls over a lake.", "/usr/libexec/xscreensaver/quillmere-lake -root"},
      // A title in Latin-1 (the project file's single bytes) becomes UTF-8.
      {"Caf\xe9", "", "/opt/a", "Caf\xc3\xa9", "<none>", "/opt/a -root"},
      // Backslashes are escaped; a path with reserved characters is quoted, '%' doubled.
      {"A\\B\tC", "100% \\ fun", "/opt/my savers/$x%", "A\\\\B C", "100% \\\\ fun",
       "\"/opt/my savers/\\\\$x%%\" -root"},
      // No name at all still gives one; a comment that repeats the name is left out.
      {"\n", "", "/a/b", "Quillmere scene", "<none>", "/a/b -root"},
      {"Same", " Same ", "/a/b", "Same", "<none>", "/a/b -root"},
  };
  TTempDir Dir;
  int I = 0;
  for (const auto& C : Cases) {
    const std::string Entry = SaverDesktopEntry(C.Title, C.Description, C.Program);
    SCOPED_TRACE(Entry);
    EXPECT_EQ(Key(Entry, "Name"), C.Name);
    EXPECT_EQ(Key(Entry, "Comment"), C.Comment);
    EXPECT_EQ(Key(Entry, "Exec"), C.Exec);
    EXPECT_EQ(Key(Entry, "TryExec"), C.Program);
    EXPECT_EQ(Key(Entry, "Categories"), "Screensaver;");
    EXPECT_EQ(Key(Entry, "OnlyShowIn"), "MATE;XFCE;");
    const std::string File = Dir.File(qmtest::Numbered("entry", I++, ".desktop"));
    WriteFileText(File, Entry);
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
      EXPECT_EQ(std::system(("desktop-file-validate " + qmtest::ShellQuote(File) + " >/dev/null").c_str()), 0);
    }
  }
}

const std::string Line = "  \"Lake at Dusk\" /h/.local/libexec/quillmere/quillmere-lake-at-dusk -root \\n\\\n";

TEST(SaverInstall, ProgramsLineIsLabelledAndQuotedForTheShell) {
  EXPECT_EQ(XScreenSaverProgramsLine("Lake at Dusk", "/h/.local/libexec/quillmere/quillmere-lake-at-dusk"), Line);
  EXPECT_EQ(XScreenSaverProgramsLine("Say \"hi\"\\", "/home/a b/x"), "  \"Say hi\" '/home/a b/x' -root \\n\\\n");
}

TEST(SaverInstall, AddAndRemoveTheProgramsLine) {
  const struct {
    const char* What;
    std::string Before, After;
  } Cases[] = {
      {"a list below its key", "timeout: 0:10:00\nprograms:\t\\\n  maze -root \\n\\\n  deco -root \\n\n\nlock: False\n",
       "timeout: 0:10:00\nprograms:\t\\\n" + Line + "  maze -root \\n\\\n  deco -root \\n\n\nlock: False\n"},
      {"an empty list", "programs:\t\\\n\nmode: one\n", "programs:\t\\\n" + Line + "\nmode: one\n"},
      {"a list on the key's line", "programs: maze -root\nmode: one\n",
       "programs:\t\\\n" + Line + "\t\tmaze -root\nmode: one\n"},
      {"a key at the very end", "mode: one\nprograms:\t\\", "mode: one\nprograms:\t\\\n" + Line},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    std::string After, Back;
    ASSERT_TRUE(AddProgramsLine(C.Before, Line, After));
    EXPECT_EQ(After, C.After);
    // Only the line is added: without it the list is what it was.
    const size_t At = After.find(Line);
    ASSERT_NE(At, std::string::npos);
    Back = After;
    Back.erase(At, Line.size());
    if (C.Before.find("\\\n") != std::string::npos && C.Before.back() == '\n') {
      EXPECT_EQ(Back, C.Before);
    }
    EXPECT_EQ(Back.find("Lake at Dusk"), std::string::npos);
  }
  std::string Result;
  EXPECT_FALSE(AddProgramsLine("mode: one\nlock: False\n", Line, Result));
}

const char AppDefaults[] =
    "! XScreenSaver defaults\n"
    "*timeout:\t0:10:00\n"
    "*programs:\t\t\t\t\\\n"
    "\t\t\t\tmaze --root\t\t\\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\\n\\\n"
    "\t\t\t\tdeco --root\t\t\\n\n"
    "\n"
    "*lock:\tFalse\n";

TEST(SaverInstall, ProgramsFromDefaultsIsTheStockListAlone) {
  EXPECT_EQ(ProgramsFromDefaults(AppDefaults),
            "programs:\t\t\t\t\\\n\t\t\t\tmaze --root\t\t\\n\\\n- GL: \t\t\t\tsuperquadrics --root\t\\n\\\n"
            "\t\t\t\tdeco --root\t\t\\n\n");
  EXPECT_EQ(ProgramsFromDefaults("*timeout: 1\n"), "");
}

// A home with files in it, and a built saver whose scene has Title.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Home = Dir.File("home");
    ASSERT_TRUE(qm::SysMakeFolder(Home, false));
    Saver = Dir.File("My.scr");
    qzscene::TProjectImage Image = qmtest::MakeProjectImage();
    Image.Title = "Lake at Dusk";
    Image.Description = "Evening over a lake.";
    qmtest::WriteFileBytes(Saver, qmtest::MakeProgramWithScene(qzscene::WriteProjectBytes(Image), {}, {}));
    Options.Home = Home;
    Options.AppDefaults = Dir.File("XScreenSaver");
    WriteFileText(Options.AppDefaults, AppDefaults);
  }

  // Every file under Path with its bytes, and every folder.
  std::map<std::string, std::string> Tree(const std::string& Path) {
    std::map<std::string, std::string> Out;
    std::vector<std::string> Names;
    if (!qm::SysListFolder(Path, Names)) return Out;
    for (const std::string& N : Names) {
      const std::string P = Path + "/" + N;
      char Target[4096];
      const ssize_t Length = ::readlink(P.c_str(), Target, sizeof Target);
      struct stat Link {};
      ::lstat(P.c_str(), &Link);
      if (Length >= 0) {
        Out[P] = "<link to " + std::string(Target, static_cast<size_t>(Length)) + " of " + std::to_string(Link.st_uid) + ">";
      } else if (qm::SysFileKind(P, false) == qm::TSysFileKind::Folder) {
        Out[P] = "<folder>";
        for (auto& [K, V] : Tree(P)) Out[K] = V;
      } else {
        struct stat St {};
        ::lstat(P.c_str(), &St);
        Out[P] = ReadFileText(P) + "\nmode " + std::to_string(St.st_mode & 07777);
      }
    }
    return Out;
  }

  std::string Install() {
    std::string Report;
    return InstallSaver(Saver, Options, Report);
  }
  void Uninstall(const std::string& Name) {
    std::string Report;
    UninstallSaver(Name, Options, Report);
  }

  TTempDir Dir;
  std::string Home, Saver;
  TInstallOptions Options;
};

TEST_F(InstallTest, UninstallGivesBackTheUsersFilesByteForByte) {
  const struct {
    const char* What;
    std::optional<std::string> XScreenSaver;  // none: the user has no ~/.xscreensaver
  } Cases[] = {
      {"an own list", std::string("mode:\tone\nprograms:\t\\\n  maze -root \\n\\\n\nlock:\tFalse\n")},
      {"a file without a list", std::string("mode:\trandom\n")},
      {"no file", std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    qmtest::RemoveTree(Home);
    ASSERT_TRUE(qm::SysMakeFolder(Home, false));
    WriteFileText(Home + "/.profile", "PATH=$PATH\n");
    if (C.XScreenSaver) {
      WriteFileText(Home + "/.xscreensaver", *C.XScreenSaver);
      ::chmod((Home + "/.xscreensaver").c_str(), 0640);
    }
    const auto Before = Tree(Home);

    const std::string Name = Install();
    EXPECT_EQ(Name, LakeName);
    const std::string Program = Home + "/.local/libexec/quillmere/" + Name;
    EXPECT_EQ(qmtest::ReadFileBytes(Program), qmtest::ReadFileBytes(Saver));
    const std::string Now = ReadFileText(Home + "/.xscreensaver");
    EXPECT_NE(Now.find("  \"Lake at Dusk\" " + Program + " -root \\n\\\n"), std::string::npos) << Now;
    // The stock savers stay listed where the user had no list of their own.
    if (!C.XScreenSaver || C.XScreenSaver->find("programs") == std::string::npos) {
      EXPECT_NE(Now.find("superquadrics --root"), std::string::npos) << Now;
    }
    if (C.XScreenSaver) {
      EXPECT_EQ(ReadFileText(Home + "/.xscreensaver.before-" + Name), *C.XScreenSaver);
      if (C.XScreenSaver->find("maze") != std::string::npos) {
        EXPECT_NE(Now.find("  maze -root"), std::string::npos);
      }
    }
    // A second install of the same scene changes nothing.
    Install();
    EXPECT_EQ(ReadFileText(Home + "/.xscreensaver"), Now);

    Uninstall(Name);
    EXPECT_EQ(Tree(Home), Before);
  }
}

TEST_F(InstallTest, UninstallKeepsWhatTheUserChangedSince) {
  WriteFileText(Home + "/.xscreensaver", "programs:\t\\\n  maze -root \\n\\\n\n");
  const std::string Name = Install();
  WriteFileText(Home + "/.xscreensaver", ReadFileText(Home + "/.xscreensaver") + "timeout: 0:05:00\n");
  Uninstall(Name);
  EXPECT_EQ(ReadFileText(Home + "/.xscreensaver"), "programs:\t\\\n  maze -root \\n\\\n\ntimeout: 0:05:00\n");
  EXPECT_FALSE(qmtest::PathExists(Home + "/.xscreensaver.before-" + Name));
  EXPECT_FALSE(qmtest::PathExists(Home + "/.local"));
}

// Once XScreenSaver has saved its settings, the entry stands in its form: spaced anew,
// disabled, with a visual, spread over continued lines, last in the list. Uninstall takes it
// off in each form and leaves the rest of the list as it was; where there is no entry, it says
// so and keeps the old file.
TEST_F(InstallTest, UninstallFindsTheEntryInEveryFormXScreenSaverWrites) {
  const std::string Program = Home + "/.local/libexec/quillmere/" + LakeName;
  const std::string Head = "mode:\t\tone\nprograms:\t\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze -root\t\t\t\t    \\n\\\n";
  const std::string Tail = "\t\t\t\tdeco -root\t\t\t\t    \\n\n\n\nlock:\t\tFalse\n";
  const std::string End = "\n\nlock:\t\tFalse\n";
  const std::string HeadLast = Head.substr(0, Head.size() - 2);  // maze's line ends the list
  const struct {
    const char* What;
    std::string Written, Left;
    bool Found;
  } Cases[] = {
      {"as installed", Head + "  \"Lake at Dusk\" " + Program + " -root \\n\\\n" + Tail, Head + Tail, true},
      {"spaced anew", Head + "  \"Lake at Dusk\"  \t\t" + Program + "  -root\t\t\t    \\n\\\n" + Tail, Head + Tail, true},
      {"disabled", Head + "-\t\t\t\t\"Lake at Dusk\" " + Program + " -root \\n\\\n" + Tail, Head + Tail, true},
      {"disabled, with a visual", Head + "- GL: \t\t\t\t\"Lake at Dusk\" " + Program + " -root\t\\n\\\n" + Tail,
       Head + Tail, true},
      {"spread over lines", Head + "  \"Lake at Dusk\"  " + Program + " \\\n\t\t\t\t  -root\t\t\t\t    \\n\\\n" + Tail,
       Head + Tail, true},
      {"without its label", Head + "\t\t\t\t" + Program + " --root \\n\\\n" + Tail, Head + Tail, true},
      {"last in the list", Head + "  \"Lake at Dusk\" " + Program + " -root\t\t    \\n\n" + End, HeadLast + "\n" + End,
       true},
      {"taken off by hand", Head + Tail, Head + Tail, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    qmtest::RemoveTree(Home);
    ASSERT_TRUE(qm::SysMakeFolder(Home, false));
    WriteFileText(Home + "/.xscreensaver", "mode:\t\tone\n");
    const std::string Name = Install();
    const std::string Backup = Home + "/.xscreensaver.before-" + Name;
    WriteFileText(Home + "/.xscreensaver", C.Written);
    std::string Report;
    UninstallSaver(Name, Options, Report);
    EXPECT_EQ(ReadFileText(Home + "/.xscreensaver"), C.Left);
    EXPECT_FALSE(qmtest::PathExists(Program));
    EXPECT_EQ(qmtest::PathExists(Backup), !C.Found);
    EXPECT_EQ(Report.find("no entry running " + Program + " found in " + Home + "/.xscreensaver; " + Backup + " kept") !=
                  std::string::npos,
              !C.Found)
        << Report;
  }
}

// Each installed saver keeps its settings in a file of its own, where the saver itself looks
// for them, and uninstall takes that file away with the saver.
TEST_F(InstallTest, EachSaverHasItsOwnSettingsFileAndTakesItAway) {
  const std::string Lake = Install();
  const std::string Other = Dir.File("Other.scr");
  qzscene::TProjectImage Image = qmtest::MakeProjectImage();
  Image.Title = "Sea at Dawn";
  qmtest::WriteFileBytes(Other, qmtest::MakeProgramWithScene(qzscene::WriteProjectBytes(Image), {}, {}));
  std::string Report;
  const std::string Sea = InstallSaver(Other, Options, Report);
  const std::string Folder = Home + "/.local/libexec/quillmere/";
  const qm::TSettingsFiles LakeFiles = qm::GetSettingsFiles(Folder + Lake), SeaFiles = qm::GetSettingsFiles(Folder + Sea);
  EXPECT_EQ(LakeFiles.Write, Folder + Lake + ".ini");
  EXPECT_EQ(SeaFiles.Write, Folder + Sea + ".ini");
  qm::WriteSettings(LakeFiles.Write, qm::TSaverSettings{40, false, false, true, true});
  qm::WriteSettings(SeaFiles.Write, qm::TSaverSettings{160, true, true, false, false});
  EXPECT_EQ(qm::ReadSettings(LakeFiles.Read, true).Speed, 40);
  EXPECT_EQ(qm::ReadSettings(SeaFiles.Read, true).Speed, 160);
  Uninstall(Lake);
  EXPECT_FALSE(qmtest::PathExists(LakeFiles.Write));
  EXPECT_EQ(qm::ReadSettings(SeaFiles.Read, true).Speed, 160);
  Uninstall(Sea);
  EXPECT_FALSE(qmtest::PathExists(Home + "/.local"));
}

// A ~/.xscreensaver that cannot be taken as it is, and a home that cannot be written into
// one, are refused with their reason and nothing is changed; a read-only file is left alone
// by uninstall as well.
TEST_F(InstallTest, AFileOrHomeThatCannotBeTakenIsRefusedWithItsReason) {
  const std::string Config = Home + "/.xscreensaver";
  const struct {
    const char* What;
    std::string Text;
    mode_t Mode;
    std::string Home;
    const char* Reason;
  } Cases[] = {
      {"a file of 6.7 MB", "programs:\t\\\n\n" + std::string(6700000, '!'), 0644, "", "is too large"},
      {"a read-only file", "programs:\t\\\n  maze -root \\n\\\n\n", 0444, "", "is read-only"},
      {"a home with a line break", "programs:\t\\\n\n", 0644, "/x\n/home", "holds a control character"},
      {"a relative home", "programs:\t\\\n\n", 0644, "home", "no absolute path"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    qmtest::RemoveTree(Home);
    ASSERT_TRUE(qm::SysMakeFolder(Home, false));
    WriteFileText(Config, C.Text);
    ASSERT_EQ(::chmod(Config.c_str(), C.Mode), 0);
    TInstallOptions Given = Options;
    if (!C.Home.empty()) Given.Home = C.Home;
    const auto Before = Tree(Home);
    std::string Report;
    try {
      InstallSaver(Saver, Given, Report);
      ADD_FAILURE() << "installed";
    } catch (const std::runtime_error& E) {
      EXPECT_NE(std::string(E.what()).find(C.Reason), std::string::npos) << E.what();
    }
    EXPECT_EQ(Tree(Home), Before);
  }
  // Made read-only after the install: uninstall leaves it, and the saver it names, as they are.
  qmtest::RemoveTree(Home);
  ASSERT_TRUE(qm::SysMakeFolder(Home, false));
  WriteFileText(Config, "programs:\t\\\n\n");
  const std::string Name = Install();
  ASSERT_EQ(::chmod(Config.c_str(), 0444), 0);
  const auto Installed = Tree(Home);
  try {
    Uninstall(Name);
    ADD_FAILURE() << "uninstalled";
  } catch (const std::runtime_error& E) {
    EXPECT_NE(std::string(E.what()).find("is read-only"), std::string::npos) << E.what();
  }
  EXPECT_EQ(Tree(Home), Installed);
}

TEST_F(InstallTest, NothingOfAnotherOriginIsReplaced) {
  const std::string Program = Home + "/.local/libexec/quillmere/" + LakeName;
  ASSERT_TRUE(qm::SysMakeFolder(Home + "/.local", false));
  ASSERT_TRUE(qm::SysMakeFolder(Home + "/.local/libexec", false));
  ASSERT_TRUE(qm::SysMakeFolder(Home + "/.local/libexec/quillmere", false));
  WriteFileText(Program, "#!/bin/sh\necho mine\n");
  const auto Before = Tree(Home);
  EXPECT_THROW(Install(), std::runtime_error);
  EXPECT_EQ(Tree(Home), Before);
  // Uninstall takes away only what is ours: that script is not.
  EXPECT_THROW(Uninstall(LakeName), std::runtime_error);
  EXPECT_EQ(Tree(Home), Before);
  // A name that is no installed name never reaches the file system.
  EXPECT_THROW(Uninstall("../../etc"), std::runtime_error);
  EXPECT_THROW(Uninstall("quillmere-a/../b"), std::runtime_error);
}

TEST_F(InstallTest, ForEveryoneTheProgramAndEntryGoWhereMateAndXfceLook) {
  Options.System = true;
  Options.DestDir = Dir.File("root");
  WriteFileText(Home + "/.xscreensaver", "programs:\t\\\n\n");
  const std::string Name = Install();
  const std::string Program = Options.DestDir + "/usr/libexec/xscreensaver/" + Name;
  const std::string Entry = Options.DestDir + "/usr/local/share/applications/screensavers/" + Name + ".desktop";
  EXPECT_EQ(qmtest::ReadFileBytes(Program), qmtest::ReadFileBytes(Saver));
  const std::string Text = ReadFileText(Entry);
  // The entry names the program where it runs, not where it was staged.
  EXPECT_EQ(Key(Text, "Exec"), "/usr/libexec/xscreensaver/" + Name + " -root");
  EXPECT_EQ(Key(Text, "Name"), "Lake at Dusk");
  EXPECT_EQ(Key(Text, "Comment"), "Evening over a lake.");
  EXPECT_EQ(ReadFileText(Home + "/.xscreensaver"), "programs:\t\\\n\n");
  Uninstall(Name);
  EXPECT_FALSE(qmtest::PathExists(Program));
  EXPECT_FALSE(qmtest::PathExists(Entry));
  EXPECT_THROW(Uninstall(Name), std::runtime_error);
}

// Root given another user's HOME (sudo -E without --system) installs nothing there and takes
// nothing away; in a home of root's own, a link another user planted is never followed: nothing
// outside the home is read into it or written through it. Root's own links are followed, and
// the link stays a link.
TEST_F(InstallTest, LinksOfAnotherUserLeadNowhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root";
  ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
  const std::string Secret = Dir.File("secret"), Elsewhere = Dir.File("elsewhere");
  ASSERT_EQ(::mkdir(Secret.c_str(), 0700), 0);
  WriteFileText(Secret + "/secret.txt", "programs:\t\\\n  root only \\n\\\n\n");
  ASSERT_EQ(::chmod((Secret + "/secret.txt").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Elsewhere.c_str(), 0755), 0);
  const uid_t Nobody = 65534;
  const struct {
    const char* What;
    uid_t HomeOwner, LinkOwner;
    bool ConfigLink, FolderLink;
    const char* Refusal;  // nullptr: the install goes through the links
  } Cases[] = {
      {"another user's home", Nobody, Nobody, true, true, "belongs to another user: run qzscene as that user, or use --system"},
      {"their link in place of ~/.xscreensaver", 0, Nobody, true, false, "a link that belongs to another user"},
      {"their link on the way to the program", 0, Nobody, false, true, "a link that belongs to another user"},
      {"root's own links", 0, 0, true, true, nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    qmtest::RemoveTree(Home);
    qmtest::RemoveTree(Elsewhere + "/" + LakeName);
    ASSERT_EQ(::mkdir(Home.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((Home + "/.local").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((Home + "/.local/libexec").c_str(), 0755), 0);
    const std::string Config = Home + "/.xscreensaver", Folder = Home + "/.local/libexec/quillmere";
    if (C.ConfigLink) {
      ASSERT_EQ(::symlink((Secret + "/secret.txt").c_str(), Config.c_str()), 0);
      ASSERT_EQ(::lchown(Config.c_str(), C.LinkOwner, C.LinkOwner), 0);
    }
    if (C.FolderLink) {
      ASSERT_EQ(::symlink(Elsewhere.c_str(), Folder.c_str()), 0);
      ASSERT_EQ(::lchown(Folder.c_str(), C.LinkOwner, C.LinkOwner), 0);
    }
    for (const std::string& F : {Home, Home + "/.local", Home + "/.local/libexec"})
      ASSERT_EQ(::chown(F.c_str(), C.HomeOwner, C.HomeOwner), 0);
    const auto Before = Tree(Home);
    const auto SecretBefore = Tree(Secret), ElsewhereBefore = Tree(Elsewhere);
    if (C.Refusal) {
      try {
        Install();
        ADD_FAILURE() << "installed";
      } catch (const std::runtime_error& E) {
        EXPECT_NE(std::string(E.what()).find(C.Refusal), std::string::npos) << E.what();
      }
      EXPECT_EQ(Tree(Home), Before);
      EXPECT_EQ(Tree(Secret), SecretBefore);
      EXPECT_EQ(Tree(Elsewhere), ElsewhereBefore);
      if (C.HomeOwner == Nobody) {
        // Nor is anything taken away from another user's home.
        EXPECT_THROW(Uninstall(LakeName), std::runtime_error);
      }
    } else {
      Install();
      struct stat St {};
      EXPECT_EQ(::lstat(Config.c_str(), &St), 0);
      EXPECT_TRUE(S_ISLNK(St.st_mode)) << "the link was replaced by a file";
      EXPECT_NE(ReadFileText(Secret + "/secret.txt").find("\"Lake at Dusk\""), std::string::npos);
      EXPECT_EQ(qmtest::ReadFileBytes(Elsewhere + "/" + LakeName), qmtest::ReadFileBytes(Saver));
      Uninstall(LakeName);
      EXPECT_EQ(Tree(Secret), SecretBefore);
      EXPECT_EQ(Tree(Home), Before);
    }
  }
}

TEST(SaverInstall, XScreenSaverDescriptionIsWellFormedWhateverTheSceneSays) {
  const std::string Tail =
      "A Quillmere scene: the program carries its own scene, and runs with its default settings.\n"
      "  </_description>\n</screensaver>\n";
  const std::string Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- installed by qzscene -->\n";
  struct TCase {
    const char* Title;
    const char* Description;
    std::string Expected;
  } Cases[] = {
      {"Lake at Dusk", "Evening falls.\r\nSnow begins.",
       Head + "<screensaver name=\"quillmere-x\" _label=\"Lake at Dusk\">\n  <command arg=\"-root\"/>\n"
              "  <_description>\nEvening falls.\nSnow begins.\n\n" + Tail},
      {"<Tom & \"Jerry\">\x1b", "a < b & c > \"d\"\x07\x01 e\n\n",
       Head + "<screensaver name=\"quillmere-x\" _label=\"&lt;Tom &amp; &quot;Jerry&quot;&gt;\">\n"
              "  <command arg=\"-root\"/>\n  <_description>\na &lt; b &amp; c &gt; &quot;d&quot; e\n\n" + Tail},
      // Latin-1 bytes of an old scene become UTF-8; no title or description still gives a label.
      {"", "Caf\xe9", Head + "<screensaver name=\"quillmere-x\" _label=\"Quillmere scene\">\n"
                            "  <command arg=\"-root\"/>\n  <_description>\nCaf\xc3\xa9\n\n" + Tail},
      {"Only a title", "", Head + "<screensaver name=\"quillmere-x\" _label=\"Only a title\">\n"
                                "  <command arg=\"-root\"/>\n  <_description>\n" + Tail},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    EXPECT_EQ(XScreenSaverDescription("quillmere-x", C.Title, C.Description), C.Expected);
  }
}

// For everyone, XScreenSaver's settings get the scene's description from its own folder;
// one of another origin in its place stops the install with nothing changed.
TEST_F(InstallTest, ForEveryoneXScreenSaverGetsTheDescription) {
  Options.System = true;
  Options.DestDir = Dir.File("root");
  const std::string Name = InstalledName("Lake at Dusk");
  const std::string Xml = Options.DestDir + "/usr/share/xscreensaver/config/" + Name + ".xml";
  EXPECT_EQ(Install(), Name);
  EXPECT_EQ(ReadFileText(Xml), XScreenSaverDescription(Name, "Lake at Dusk", "Evening over a lake."));
  Uninstall(Name);
  EXPECT_FALSE(qmtest::PathExists(Xml));

  WriteFileText(Xml, "<?xml version=\"1.0\"?>\n<screensaver name=\"" + Name + "\" _label=\"Theirs\"/>\n");
  const auto Before = Tree(Options.DestDir);
  EXPECT_THROW(Install(), std::runtime_error);
  EXPECT_EQ(Tree(Options.DestDir), Before);
}

TEST_F(InstallTest, AProgramWithoutASceneIsRefused) {
  WriteFileText(Saver, "#!/bin/sh\n");
  const auto Before = Tree(Home);
  EXPECT_THROW(Install(), std::runtime_error);
  EXPECT_EQ(Tree(Home), Before);
}

// Two titles that give one name: a real collision of the hash, found among titles that differ
// only in case and trailing marks (so their readable parts agree too).
std::pair<std::string, std::string> CollidingTitles() {
  std::map<std::string, std::string> Seen;
  const std::string Base = "lake at dusk";
  for (int Marks = 0; Marks < 32; ++Marks) {
    for (int Case = 0; Case < 1 << 10; ++Case) {
      std::string Title = Base;
      for (int Bit = 0, At = 0; Bit < 10; ++At)
        if (Title[At] != ' ') Title[At] = static_cast<char>((Case >> Bit++) & 1 ? Title[At] - 32 : Title[At]);
      Title += std::string(Marks, '!');
      const auto [It, New] = Seen.emplace(InstalledName(Title), Title);
      if (!New) return {It->second, Title};
    }
  }
  return {};
}

TEST_F(InstallTest, ASaverOfAnotherSceneIsReplacedOnlyWithReplace) {
  const auto [First, Second] = CollidingTitles();
  ASSERT_FALSE(First.empty());
  ASSERT_EQ(InstalledName(First), InstalledName(Second));
  auto Build = [&](const std::string& Title, const std::string& Description) {
    qzscene::TProjectImage Image = qmtest::MakeProjectImage();
    Image.Title = Title;
    Image.Description = Description;
    const qzscene::TBytes Bytes = qmtest::MakeProgramWithScene(qzscene::WriteProjectBytes(Image), {}, {});
    qmtest::WriteFileBytes(Saver, Bytes);
    return Bytes;
  };
  WriteFileText(Home + "/.xscreensaver", "programs:\t\\\n\n");
  Build(First, "one");
  const std::string Name = Install();
  const std::string Program = InstallPlaces(Name, Options).Program;
  // The same scene again, changed since: its saver is updated.
  const qzscene::TBytes Changed = Build(First, "one, changed");
  EXPECT_EQ(Install(), Name);
  EXPECT_EQ(qmtest::ReadFileBytes(Program), Changed);
  // Another scene under that name: refused with one line that names the saver and the way on.
  const qzscene::TBytes Other = Build(Second, "two");
  const auto Before = Tree(Home);
  try {
    Install();
    ADD_FAILURE() << "installed over " << First;
  } catch (const std::runtime_error& E) {
    const std::string Why = E.what();
    EXPECT_NE(Why.find(Program), std::string::npos) << Why;
    EXPECT_NE(Why.find("--replace"), std::string::npos) << Why;
    EXPECT_EQ(Why.find('\n'), std::string::npos) << Why;
  }
  EXPECT_EQ(Tree(Home), Before);
  Options.Replace = true;
  EXPECT_EQ(Install(), Name);
  EXPECT_EQ(qmtest::ReadFileBytes(Program), Other);
}

}  // namespace
