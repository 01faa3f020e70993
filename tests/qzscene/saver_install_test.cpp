// Installing a built saver for the screen saver hosts: the names, the desktop entry, the
// edits of ~/.xscreensaver, and whole installs and uninstalls into a temporary home.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "sys/uSysFiles.h"
#include "uSaverInstall.h"
#include "uSceneWriter.h"
#include "uTestSupport.h"

namespace {

using namespace qzscene;
using qmtest::ReadFileText;
using qmtest::TTempDir;
using qmtest::WriteFileText;

TEST(SaverInstall, InstalledNameIsTheTitleMadeSafe) {
  const struct {
    const char* Title;
    const char* Name;
  } Cases[] = {
      {"Lake at Dusk", "quillmere-lake-at-dusk"},
      {"  Lake   at--Dusk!! ", "quillmere-lake-at-dusk"},
      {"../../etc/passwd", "quillmere-etc-passwd"},
      {"Caf\xe9 2024", "quillmere-caf-2024"},
      {"", "quillmere-scene"},
      {"!!!", "quillmere-scene"},
      {"ABC def", "quillmere-abc-def"},
  };
  for (const auto& C : Cases) EXPECT_EQ(InstalledName(C.Title), C.Name) << C.Title;
  // A long title is cut without leaving a '-' at the end.
  const std::string Long = InstalledName(std::string(40, 'a') + " " + std::string(40, 'b'));
  EXPECT_LE(Long.size(), 64u);
  EXPECT_NE(Long.back(), '-');
  EXPECT_EQ(Long.rfind("quillmere-aaaa", 0), 0u);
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
    ASSERT_TRUE(RemoveProgramsLine(After, Line, Back));
    // Only the line goes: the list stays what it was.
    if (C.Before.find("\\\n") != std::string::npos && C.Before.back() == '\n') {
      EXPECT_EQ(Back, C.Before);
    }
    EXPECT_EQ(Back.find("Lake at Dusk"), std::string::npos);
  }
  std::string Result;
  EXPECT_FALSE(AddProgramsLine("mode: one\nlock: False\n", Line, Result));
  EXPECT_FALSE(RemoveProgramsLine("mode: one\n", Line, Result));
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
      if (qm::SysFileKind(P, false) == qm::TSysFileKind::Folder) {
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
    EXPECT_EQ(Name, "quillmere-lake-at-dusk");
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

TEST_F(InstallTest, NothingOfAnotherOriginIsReplaced) {
  const std::string Program = Home + "/.local/libexec/quillmere/quillmere-lake-at-dusk";
  ASSERT_TRUE(qm::SysMakeFolder(Home + "/.local", false));
  ASSERT_TRUE(qm::SysMakeFolder(Home + "/.local/libexec", false));
  ASSERT_TRUE(qm::SysMakeFolder(Home + "/.local/libexec/quillmere", false));
  WriteFileText(Program, "#!/bin/sh\necho mine\n");
  const auto Before = Tree(Home);
  EXPECT_THROW(Install(), std::runtime_error);
  EXPECT_EQ(Tree(Home), Before);
  // Uninstall takes away only what is ours: that script is not.
  EXPECT_THROW(Uninstall("quillmere-lake-at-dusk"), std::runtime_error);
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

}  // namespace
