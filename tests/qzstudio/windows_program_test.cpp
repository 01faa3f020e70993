#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "uTestSupport.h"
#include "uWindowsProgram.h"

using namespace qmtest;
using namespace qzstudio;

namespace {

// The Windows program's lookup as a package user meets it (nothing there, or a folder in
// its place) and as a developer does (the built program there).
TEST(WindowsProgram, DimmedItemSaysWhatItNeedsWhereAndHow) {
  TTempDir dir;
  WriteFileBytes(dir.File("quillmere.exe"), TBytes{'M', 'Z'});
  const std::string folder = dir.File("folder.exe");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string missing = dir.File("none/quillmere.exe");
  const std::string ampersand = dir.File("R&D/quillmere.exe");
  const std::string how = ": build it with scripts/build-windows";
  struct TCase {
    std::string Program;
    std::string Reason;
    std::string Label;
  } cases[] = {
      {dir.File("quillmere.exe"), "", "Build for &Windows..."},
      {missing, "needs " + missing + how, "Build for Windows (needs " + missing + how + ")"},
      // A folder of that name is no program either.
      {folder, "needs " + folder + how, "Build for Windows (needs " + folder + how + ")"},
      // A menu takes '&' for a shortcut mark: doubled, it shows as itself.
      {ampersand, "needs " + ampersand + how, "Build for Windows (needs " + dir.File("R&&D/quillmere.exe") + how + ")"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Program);
    EXPECT_EQ(c.Reason, WindowsProgramMissing(c.Program));
    EXPECT_EQ(c.Label, BuildWindowsLabel(c.Program));
  }
}

}  // namespace
