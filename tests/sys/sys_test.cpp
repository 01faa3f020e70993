// The OS layer, on whichever system the tests run: files, folders, locks, replacement,
// the environment and processes. POSIX-only behaviour (modes, symbolic links, the file-size
// limit) is tested under #ifndef _WIN32, Windows-only behaviour under #ifdef _WIN32.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "sys/uSysFiles.h"
#include "sys/uSysSync.h"
#include "uTestSupport.h"

using namespace qm;
using namespace qmtest;
namespace fs = std::filesystem;

namespace {

// Lists a folder through SysListFolder and sorts the names, so that tests can compare against a
// fixed order whatever order the system returns entries in. A failed listing is recorded as a
// non-fatal failure naming the folder, and the vector gathered so far is still returned.
std::vector<std::string> SortedNames(const std::string& Folder) {
  std::vector<std::string> names;
  EXPECT_TRUE(SysListFolder(Folder, names)) << Folder;
  std::sort(names.begin(), names.end());
  return names;
}

using TNames = std::vector<std::string>;

}  // namespace

// Checks SysGetFileInfo and SysFileKind both with and without following links. A file with a hard
// link reports two links under either name. A folder reports its kind. A missing path, or a path
// below a missing one, fails with kind Missing and an error text.
TEST(SysFiles, KindsSizesAndLinkCounts) {
  TTempDir dir;
  WriteFileText(dir.File("five"), "12345");
  ASSERT_TRUE(SysMakeFolder(dir.File("sub"), false));
  fs::create_hard_link(dir.File("five"), dir.File("twin"));
  // Size -1 skips the size check and Links 0 skips the link-count check; the folder row and the
  // failing rows use these.
  struct TCase {
    std::string Name;
    bool Ok;
    TSysFileKind Kind;
    int64_t Size;
    uint32_t Links;
  } cases[] = {
      {"five", true, TSysFileKind::File, 5, 2},
      {"twin", true, TSysFileKind::File, 5, 2},
      {"sub", true, TSysFileKind::Folder, -1, 0},
      {"missing", false, TSysFileKind::Missing, 0, 0},
      {"missing/below", false, TSysFileKind::Missing, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // None of these names is a symbolic link, so following and not following must give the same
    // answers.
    for (bool follow : {false, true}) {
      TSysFileInfo info;
      std::string error;
      EXPECT_EQ(SysGetFileInfo(dir.File(c.Name), follow, info, &error), c.Ok);
      EXPECT_EQ(info.Kind, c.Kind);
      EXPECT_EQ(SysFileKind(dir.File(c.Name), follow), c.Kind);
      if (c.Ok) {
        if (c.Size >= 0) {
          EXPECT_EQ(info.Size, c.Size);
        }
        if (c.Links) {
          EXPECT_EQ(info.Links, c.Links);
        }
      } else {
        // A failed lookup must always fill the optional error text.
        EXPECT_FALSE(error.empty());
      }
    }
  }
  // SysGetOpenFileInfo reads the same facts from an already open stdio stream; the count of 2
  // comes from the hard link "twin" made above.
  std::FILE* f = std::fopen(dir.File("five").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  TSysFileInfo open;
  EXPECT_TRUE(SysGetOpenFileInfo(f, open));
  std::fclose(f);
  EXPECT_EQ(open.Kind, TSysFileKind::File);
  EXPECT_EQ(open.Size, 5);
  EXPECT_EQ(open.Links, 2u);
}

// Names with letters of three scripts: no single Windows code page holds them all, so
// only wide-character opens find them there.
TEST(SysFiles, NamesOutsideAnyCodePageOpenReadAndList) {
  TTempDir dir;
  const std::string name = "Z\xC3\xBCrich \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE9\x9B\xAA";  // Zürich Ωμέγα 雪
  ASSERT_TRUE(SysMakeFolder(dir.File(name), false));
  const std::string file = dir.File(name) + "/" + name + ".txt";
  // SysOpenFile takes the UTF-8 path as it is, with the same mode strings as fopen.
  std::FILE* f = SysOpenFile(file, "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_GE(std::fputs("snow", f), 0);
  std::fclose(f);
  EXPECT_EQ(SysFileKind(file, true), TSysFileKind::File);
  // The listing must hand the name back in the same UTF-8 bytes it was made with, with ".txt"
  // added.
  EXPECT_EQ(SortedNames(dir.File(name)), TNames{name + ".txt"});
  f = SysOpenFile(file, "rb");
  ASSERT_NE(f, nullptr);
  char text[8] = {};
  // Eight bytes are asked for but the file holds four, so the count is 4, and the zero-filled
  // buffer keeps the text terminated for EXPECT_STREQ.
  EXPECT_EQ(std::fread(text, 1, sizeof(text), f), 4u);
  std::fclose(f);
  EXPECT_STREQ(text, "snow");
  // SysFsPath turns the UTF-8 path into a std::filesystem path, so the standard streams open the
  // same file; both the read here and the appending write below go that way.
  std::ifstream in(SysFsPath(file), std::ios::binary);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "snow");
  {
    // The inner block closes the stream, so " falls" is written out before the file is read back.
    std::ofstream out(SysFsPath(file), std::ios::binary | std::ios::app);
    out << " falls";
  }
  EXPECT_EQ(ReadFileText(file), "snow falls");
  // errno is cleared first, so the ENOENT checked afterwards comes from this failed open.
  errno = 0;
  EXPECT_EQ(SysOpenFile(dir.File(name) + "/missing", "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(SysFiles, DeleteRenameAndCreateNew) {
  TTempDir dir;
  WriteFileText(dir.File("a"), "old a");
  WriteFileText(dir.File("b"), "old b");
  // A rename replaces a file of the new name, as POSIX does and plain Windows renames do not.
  std::string error;
  // After the rename only "b" remains, and it holds a's old text.
  ASSERT_TRUE(SysRenameFile(dir.File("a"), dir.File("b"), &error)) << error;
  EXPECT_EQ(SortedNames(dir.Path()), TNames{"b"});
  EXPECT_EQ(ReadFileText(dir.File("b")), "old a");
  // "a" is gone after the first rename, so renaming it again fails and must say why.
  EXPECT_FALSE(SysRenameFile(dir.File("a"), dir.File("c"), &error));
  EXPECT_FALSE(error.empty());

  // SysCreateNewFile makes a file only when the name is free; a second call on the same name below
  // gives nullptr with errno EEXIST and leaves the first content as it was.
  std::FILE* f = SysCreateNewFile(dir.File("new"));
  ASSERT_NE(f, nullptr);
  ASSERT_GE(std::fputs("fresh", f), 0);
  EXPECT_TRUE(SysSyncFile(f));
  std::fclose(f);
  EXPECT_EQ(ReadFileText(dir.File("new")), "fresh");
  errno = 0;
  EXPECT_EQ(SysCreateNewFile(dir.File("new")), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadFileText(dir.File("new")), "fresh");

  EXPECT_TRUE(SysDeleteFile(dir.File("new")));
  // A name already deleted gives false, and so does an empty path; compare SysRemoveEmptyFolder,
  // which counts a missing folder as removed.
  EXPECT_FALSE(SysDeleteFile(dir.File("new")));
  EXPECT_FALSE(SysDeleteFile(""));
  EXPECT_EQ(SortedNames(dir.Path()), TNames{"b"});
}

// Each step replaces the file with shorter or empty text. Reading back exactly that text shows
// that no tail of a longer earlier version is left. A listing of only Lake.ini shows that no
// temporary file stays beside it.
TEST(SysFiles, ReplaceWritesTheWholeFileAndLeavesNoTemporary) {
  TTempDir dir;
  const std::string file = dir.File("Lake.ini");
  struct TStep {
    const char* Text;
  } steps[] = {{"first version, rather long\r\n"}, {"short\r\n"}, {""}, {"last"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Text);
    EXPECT_EQ(SysReplaceFile(file, s.Text), TSysReplaceResult::Done);
    EXPECT_EQ(ReadFileText(file), s.Text);
    EXPECT_EQ(SortedNames(dir.Path()), TNames{"Lake.ini"});
  }
}

TEST(SysFiles, WriteInPlaceKeepsTheFileAndCutsIt) {
  TTempDir dir;
  const std::string file = dir.File("Lake.ini");
  WriteFileText(file, "a long old text that must not leave a tail");
  // The hard link lets the test tell an in-place write, which both names see, from a replacement,
  // which would split them.
  fs::create_hard_link(file, dir.File("Twin.ini"));
  ASSERT_TRUE(SysWriteFileInPlace(file, "new"));
  // Both names still share one file, so it was written where it is.
  EXPECT_EQ(ReadFileText(file), "new");
  EXPECT_EQ(ReadFileText(dir.File("Twin.ini")), "new");
  // A file that does not exist yet is made; a missing parent folder makes the write fail.
  ASSERT_TRUE(SysWriteFileInPlace(dir.File("Made.ini"), "made"));
  EXPECT_EQ(ReadFileText(dir.File("Made.ini")), "made");
  EXPECT_FALSE(SysWriteFileInPlace(dir.File("no/such/folder.ini"), "x"));
}

// A replacement that cannot be made leaves the old file byte for byte and no temporary.
TEST(SysFiles, ReplaceThatFailsKeepsTheOldFile) {
  const std::string old = "the old settings\r\n";
  // 200000 bytes, twice the 100000-byte file-size limit set in the POSIX case below, so that write
  // must fail part way.
  const std::string text(200000, 'n');
  {
    // The longest name the folder takes leaves no room for the temporary file's longer one.
    TTempDir dir;
    // 251 letters plus ".ini" make a 255-character name, which leaves no room for the longer
    // temporary name.
    const std::string name = std::string(251, 'L') + ".ini";
    const std::string file = dir.File(name);
    WriteFileText(file, old);
    // The answer is UseInPlace rather than Failed, and the old text and the single name are both
    // still there.
    EXPECT_EQ(SysReplaceFile(file, text), TSysReplaceResult::UseInPlace);
    EXPECT_EQ(ReadFileText(file), old);
    EXPECT_EQ(SortedNames(dir.Path()), TNames{name});
  }
#ifdef _WIN32
  {
    // A file another program keeps open without letting it be deleted cannot be renamed over.
    TTempDir dir;
    const std::string file = dir.File("Lake.ini");
    WriteFileText(file, old);
    const std::wstring wide = fs::path(file).wstring();
    // The share flags allow reading and writing but not deleting, which is what stops the rename
    // over this file.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const TSysReplaceResult r = SysReplaceFile(file, text);
    ::CloseHandle(h);
    EXPECT_EQ(r, TSysReplaceResult::UseInPlace);
    EXPECT_EQ(ReadFileText(file), old);
    EXPECT_EQ(SortedNames(dir.Path()), TNames{"Lake.ini"});
  }
#else
  {
    // A write that fails part way (over the process's file-size limit, as on a full disk).
    TTempDir dir;
    const std::string file = dir.File("Lake.ini");
    WriteFileText(file, old);
    // The saved limit is put back right after the single call, so later tests write without the
    // cap.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 100000;
    // With SIGXFSZ ignored, going over the limit makes the write return an error instead of ending
    // the test process, which is the default action for that signal.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const TSysReplaceResult r = SysReplaceFile(file, text);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    // A write that fails part way gives Failed, while the over-long name above gives UseInPlace.
    EXPECT_EQ(r, TSysReplaceResult::Failed);
    EXPECT_EQ(ReadFileText(file), old);
    EXPECT_EQ(SortedNames(dir.Path()), TNames{"Lake.ini"});
  }
#endif
}

// A file written from a fill, by path and below an opened folder: pieces streamed in and a
// patch over what is written make the file; a fill that gives up or throws leaves the old
// file byte for byte and no temporary beside it.
TEST(SysFiles, FilledWritesStreamAndLeaveTheOldFileWhenTheFillFails) {
  const std::string old = "the old saver";
  struct TCase {
    const char* Name;
    // The fill gets the sink to write into. Its bool result says whether the write goes ahead.
    std::function<bool(TSysFileSink&)> Fill;
    const char* Expect;  // nullptr: the write fails
    // In the row "a patch past the end is refused", two bytes are put, and PutAt(1, "xy", 2) would
    // reach byte 3 of a 2-byte file, so the patch and the whole write must fail.
    bool Throws;
  } cases[] = {
      {"pieces and a patch",
       [](TSysFileSink& S) { return S.Put("head", 4) && S.Put("-body-", 6) && S.Put("tail", 4) && S.PutAt(0, "HE", 2); },
       "HEad-body-tail", false},
      {"nothing put", [](TSysFileSink&) { return true; }, "", false},
      {"a patch past the end is refused", [](TSysFileSink& S) { return S.Put("ab", 2) && S.PutAt(1, "xy", 2); },
       nullptr, false},
      {"the fill gives up", [](TSysFileSink& S) {
         // Something is put before giving up, so the old-file check below also covers output that
         // was already half written.
         S.Put("half", 4);
         return false;
       }, nullptr, false},
      {"the fill throws",
       [](TSysFileSink& S) -> bool {
         // As in the case above, bytes are put before the throw, so the temporary file holds data
         // when the exception leaves.
         S.Put("half", 4);
         throw std::runtime_error("cannot read the music");
       },
       nullptr, true},
  };
  for (const TCase& c : cases) {
    // Each fill runs twice: by path through SysReplaceFile, and by name through WriteFile on an
    // opened TSysFolder, both with mode 0755.
    for (const bool below : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (below ? ", below a folder" : ", by path"));
      TTempDir dir;
      const std::string file = dir.File("Saver.scr");
      WriteFileText(file, old);
      // The folder is opened after the old file is written, in a fresh TTempDir for each run.
      const std::unique_ptr<TSysFolder> folder = TSysFolder::Open(dir.Path());
      ASSERT_TRUE(folder);
      auto write = [&] {
        return below ? folder->WriteFile("Saver.scr", c.Fill, 0755)
                     : SysReplaceFile(file, c.Fill, 0755) == TSysReplaceResult::Done;
      };
      if (c.Throws) {
        // A throwing fill must let the exception out of both write routes rather than turn it into
        // false.
        EXPECT_THROW(write(), std::runtime_error);
      } else {
        EXPECT_EQ(write(), c.Expect != nullptr);
      }
      // A failed write leaves the old text unchanged, and the listing of only Saver.scr shows that
      // no temporary file stays either way.
      EXPECT_EQ(ReadFileText(file), c.Expect ? c.Expect : old);
      EXPECT_EQ(SortedNames(dir.Path()), TNames{"Saver.scr"});
    }
  }
}

// A file opened to be read in pieces: only a regular file within the bound, and a FIFO in
// its place answers at once instead of waiting for a writer.
TEST(SysFiles, OpenRegularFileForPiecesChecksKindAndSize) {
  TTempDir dir;
  WriteFileText(dir.File("music.mp3"), "0123456789");
  SysMakeFolder(dir.File("folder"), false);
#ifndef _WIN32
  // A plain open of a FIFO for reading blocks until a writer opens it, so if the kind were not
  // checked first, this case would hang rather than fail.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
#endif
  struct TCase {
    const char* Name;
    // Max is inclusive: the 10-byte file passes with Max 10 and gives TooLarge with Max 9.
    int64_t Max;
    TSysReadResult Expect;
  } cases[] = {
      {"music.mp3", 10, TSysReadResult::Done},     {"music.mp3", 9, TSysReadResult::TooLarge},
      {"missing.mp3", 10, TSysReadResult::Missing}, {"folder", 10, TSysReadResult::NotRegular},
#ifndef _WIN32
      {"fifo", 10, TSysReadResult::NotRegular},
#endif
  };
  const std::unique_ptr<TSysFolder> folder = TSysFolder::Open(dir.Path());
  ASSERT_TRUE(folder);
  for (const TCase& c : cases) {
    for (const bool below : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (below ? ", below a folder" : ", by path"));
      // r and size start at values the call must overwrite; size is checked only when the result
      // is Done.
      TSysReadResult r = TSysReadResult::Failed;
      int64_t size = -1;
      std::FILE* f = below ? folder->OpenFile(c.Name, c.Max, r, size) : SysOpenRegularFile(dir.File(c.Name), c.Max, r, size);
      EXPECT_EQ(r, c.Expect);
      // A stream comes back exactly when the result is Done, and every other result gives nullptr.
      EXPECT_EQ(f != nullptr, c.Expect == TSysReadResult::Done);
      if (!f) continue;
      EXPECT_EQ(size, 10);
      char piece[4] = {};
      // The first three bytes read are "012", so the returned stream starts at the beginning of
      // the file.
      EXPECT_EQ(std::fread(piece, 1, 3, f), 3u);
      EXPECT_EQ(std::string(piece), "012");
      std::fclose(f);
    }
  }
}

TEST(SysFiles, MayWriteOnlyWritableFiles) {
  TTempDir dir;
  WriteFileText(dir.File("open"), "x");
  WriteFileText(dir.File("locked"), "x");
  // Taking away every write bit makes the file read-only for SysMayWrite.
  fs::permissions(dir.File("locked"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_TRUE(SysMayWrite(dir.File("open")));
  EXPECT_FALSE(SysMayWrite(dir.File("locked")));
  EXPECT_FALSE(SysMayWrite(dir.File("missing")));
  // Giving back only the owner's write bit is enough for SysMayWrite to answer true again.
  fs::permissions(dir.File("locked"), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(SysMayWrite(dir.File("locked")));
}

TEST(SysFolders, MakeListAndRemove) {
  TTempDir dir;
  std::string error;
  ASSERT_TRUE(SysMakeFolder(dir.File("a"), false, &error)) << error;
  // Both values of the second argument make a fresh folder whose parent exists.
  ASSERT_TRUE(SysMakeFolder(dir.File("b"), true, &error)) << error;
  EXPECT_FALSE(SysMakeFolder(dir.File("a"), false, &error)) << "made twice";
  EXPECT_FALSE(error.empty());
  // A folder whose parent is missing is not made.
  EXPECT_FALSE(SysMakeFolder(dir.File("none/c"), false));
  WriteFileText(dir.File("f"), "");
  EXPECT_EQ(SortedNames(dir.Path()), (TNames{"a", "b", "f"}));
  std::vector<std::string> names;
  EXPECT_FALSE(SysListFolder(dir.File("none"), names));

  WriteFileText(dir.File("a/inside"), "x");
  // A folder with a file in it is refused with an error text, and the file survives.
  EXPECT_FALSE(SysRemoveEmptyFolder(dir.File("a"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(PathExists(dir.File("a/inside")));
  EXPECT_TRUE(SysRemoveEmptyFolder(dir.File("b")));
  // Unlike SysDeleteFile on a missing name, removing an already removed folder answers true.
  EXPECT_TRUE(SysRemoveEmptyFolder(dir.File("b"))) << "already gone counts as removed";
  EXPECT_EQ(SortedNames(dir.Path()), (TNames{"a", "f"}));
}

TEST(SysFolders, UniqueFoldersAreUniqueAndNamedAfterThePrefix) {
  TTempDir dir;
  const std::string prefix = dir.File("Lake.scr.");
  std::set<std::string> made;
  for (int i = 0; i < 50; ++i) {
    std::string error;
    // Each call must give a folder that did not exist before. The checks below require the prefix
    // followed by exactly 6 more characters, 50 distinct names and exactly 50 entries on disk.
    const std::string f = SysMakeUniqueFolder(prefix, error);
    ASSERT_FALSE(f.empty()) << error;
    EXPECT_EQ(f.rfind(prefix, 0), 0u) << f;
    EXPECT_EQ(f.size(), prefix.size() + 6) << f;
    EXPECT_EQ(SysFileKind(f, false), TSysFileKind::Folder) << f;
    made.insert(f);
  }
  EXPECT_EQ(made.size(), 50u);
  EXPECT_EQ(SortedNames(dir.Path()).size(), 50u);
  std::string error;
  // A prefix inside a missing folder gives an empty string and an error text.
  EXPECT_TRUE(SysMakeUniqueFolder(dir.File("none/x."), error).empty());
  EXPECT_FALSE(error.empty());
}

TEST(SysFolders, ClearRemovesFilesAndEmptySubFoldersOnly) {
  TTempDir dir;
  const std::string d = dir.File("scene");
  ASSERT_TRUE(SysMakeFolder(d, true));
  WriteFileText(d + "/a.wav", "a");
  WriteFileText(d + "/.hidden", "h");
  ASSERT_TRUE(SysMakeFolder(d + "/empty", true));
  ASSERT_TRUE(SysMakeFolder(d + "/full", true));
  WriteFileText(d + "/full/keep", "k");
  // The read-only file and the dot-named file must be removed like the others.
  fs::permissions(d + "/a.wav", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // The empty sub-folder goes, and "full" stays with its file, because only files and empty
  // sub-folders are removed.
  EXPECT_TRUE(SysClearFolder(d));
  EXPECT_EQ(SortedNames(d), TNames{"full"});
  EXPECT_EQ(ReadFileText(d + "/full/keep"), "k");
  // A missing path and a plain file are both refused, and the file keeps its text.
  EXPECT_FALSE(SysClearFolder(dir.File("missing")));
  WriteFileText(dir.File("file"), "f");
  EXPECT_FALSE(SysClearFolder(dir.File("file")));
  EXPECT_EQ(ReadFileText(dir.File("file")), "f");
}

TEST(SysFolders, RemoveTreeTakesEverything) {
  TTempDir dir;
  const std::string t = dir.File("tree");
  // The list puts each parent before its children, so each folder can be made in turn.
  for (const char* f : {"", "/a", "/a/b", "/a/b/c", "/d"}) ASSERT_TRUE(SysMakeFolder(t + f, false)) << f;
  // Each file's text is its own relative name; "/a/y" is made read-only below and must still be
  // removed.
  for (const char* f : {"/x", "/a/y", "/a/b/c/z", "/d/.w"}) WriteFileText(t + f, f);
  fs::permissions(t + "/a/y", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  WriteFileText(dir.File("beside"), "stays");
  SysRemoveTree(t);
  EXPECT_FALSE(PathExists(t));
  EXPECT_EQ(SortedNames(dir.Path()), TNames{"beside"});
  // A path that is already gone is ignored, and a plain file is removed like a tree.
  SysRemoveTree(t);  // nothing there: nothing happens
  SysRemoveTree(dir.File("beside"));
  EXPECT_EQ(SortedNames(dir.Path()), TNames{});
}

TEST(SysFolders, PrivateFolderIsMadeAndCheckedAndSomethingElseInItsPlaceRefused) {
  TTempDir dir;
  const std::string p = dir.File("private");
  // SysMakePrivateFolder reports failure by throwing std::runtime_error, so reaching the next line
  // means the folder was made.
  SysMakePrivateFolder(p);
  EXPECT_EQ(SysFileKind(p, false), TSysFileKind::Folder);
  // An existing folder given with a trailing separator is accepted without a throw.
  EXPECT_NO_THROW(SysMakePrivateFolder(p + "/")) << "an existing private folder is fine";
  WriteFileText(dir.File("file"), "");
  try {
    SysMakePrivateFolder(dir.File("file"));
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    // The message is compared word for word, so any change to its wording must be made here too.
    EXPECT_EQ(std::string(e.what()), dir.File("file") + " is not a directory (a link or a file is in its place)");
  }
  EXPECT_THROW(SysMakePrivateFolder(dir.File("none/private")), std::runtime_error);
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(::lstat(p.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits; the private folder must be 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::chmod(p.c_str(), 0750), 0);
  // Opening the folder to its group makes it no longer private, so the same call now throws.
  EXPECT_THROW(SysMakePrivateFolder(p), std::runtime_error);
  ASSERT_EQ(::symlink(dir.Path().c_str(), dir.File("link").c_str()), 0);
  // A link to a folder in the place of the private folder is refused.
  EXPECT_THROW(SysMakePrivateFolder(dir.File("link")), std::runtime_error);
#endif
}

TEST(SysFolders, PrivateFolderLiesWhereThePrivateBaseSays) {
  TTempDir base;
  TScopedPrivateBase scoped(base.Path());
  // With the base redirected by TScopedPrivateBase, SysUserPrivateFolder must give the scoped
  // folder.
  EXPECT_EQ(SysUserPrivateFolder(), scoped.Folder());
}

#ifndef _WIN32
// The runtime and temporary folders from the environment are used only when nobody else can
// swap what is made in them; otherwise the private folder goes to /tmp (sticky).
TEST(SysFolders, EnvironmentFoldersOthersCouldTamperWithAreNotUsed) {
  // Only root may give a folder to another user, so the OtherOwner rows are skipped otherwise.
  const bool root = ::geteuid() == 0;
  const std::string uid = std::to_string(::getuid());
  struct TCase {
    const char* Name;
    const char* Variable;  // XDG_RUNTIME_DIR or TMPDIR
    mode_t Mode;
    // Mode 01777 differs from 0777 only by the sticky bit, and that bit alone turns a refused
    // temporary folder into a used one.
    bool OtherOwner;  // root only: the folder is given to another user
    bool Used;
  } cases[] = {
      {"own runtime folder 0700", "XDG_RUNTIME_DIR", 0700, false, true},
      {"runtime folder open to the group", "XDG_RUNTIME_DIR", 0750, false, false},
      {"another user's runtime folder", "XDG_RUNTIME_DIR", 0700, true, false},
      {"own temporary folder", "TMPDIR", 0700, false, true},
      {"temporary folder anyone may write", "TMPDIR", 0777, false, false},
      {"sticky temporary folder anyone may write", "TMPDIR", 01777, false, true},
      {"another user's temporary folder", "TMPDIR", 0755, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.OtherOwner && !root) continue;
    TTempDir dir;
    const std::string folder = dir.File("env");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.Mode), 0);
    if (c.OtherOwner) {
      // Hands the folder to another user and group id, so that it is no longer owned by the
      // effective user.
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    // Both variables are saved and cleared, so that only the case's variable is seen. They are put
    // back right after the single call, so later cases and tests see the original environment.
    const auto runtime = SysGetEnv("XDG_RUNTIME_DIR"), tmp = SysGetEnv("TMPDIR");
    SysUnsetEnv("XDG_RUNTIME_DIR");
    SysUnsetEnv("TMPDIR");
    SysSetEnv(c.Variable, folder);
    const std::string got = SysUserPrivateFolder();
    runtime ? SysSetEnv("XDG_RUNTIME_DIR", *runtime) : SysUnsetEnv("XDG_RUNTIME_DIR");
    tmp ? SysSetEnv("TMPDIR", *tmp) : SysUnsetEnv("TMPDIR");
    // Under TMPDIR the expected name carries the real uid, while under XDG_RUNTIME_DIR it does
    // not. A refused folder falls back to the uid-named folder in /tmp.
    const std::string inFolder = folder + (std::string(c.Variable) == "TMPDIR" ? "/quillmere-" + uid : "/quillmere");
    EXPECT_EQ(got, c.Used ? inFolder : "/tmp/quillmere-" + uid);
  }
}
#endif

TEST(SysFolderLock, AHeldFolderRefusesASecondHolderUntilLetGo) {
  TTempDir dir;
  const std::string d = dir.File("scene");
  ASSERT_TRUE(SysMakeFolder(d, true));
  auto first = TSysFolderLock::Hold(d, false);
  ASSERT_NE(first, nullptr);
  // A second holder that does not wait gets nullptr at once, and so does the same folder spelled
  // with a trailing separator.
  EXPECT_EQ(TSysFolderLock::Hold(d, false), nullptr);
  EXPECT_EQ(TSysFolderLock::Hold(d + "/", false), nullptr) << "the same folder with a separator";
  // Files in a held folder stay free to use.
  WriteFileText(d + "/sound0.wav", "x");
  EXPECT_TRUE(SysDeleteFile(d + "/sound0.wav"));
  // Dropping the holder lets the folder go, so the next Hold succeeds.
  first.reset();
  auto second = TSysFolderLock::Hold(d, false);
  EXPECT_NE(second, nullptr);

  EXPECT_EQ(TSysFolderLock::Hold(dir.File("missing"), false), nullptr);
  WriteFileText(dir.File("file"), "");
  EXPECT_EQ(TSysFolderLock::Hold(dir.File("file"), false), nullptr);
  // Even when asked to wait, Hold on a plain file returns nullptr instead of blocking.
  EXPECT_EQ(TSysFolderLock::Hold(dir.File("file"), true), nullptr);
}

TEST(SysFolderLock, AWaitingHolderGetsTheLockOnlyAfterItIsLetGo) {
  TTempDir dir;
  auto first = TSysFolderLock::Hold(dir.Path(), true);
  ASSERT_NE(first, nullptr);
  // releasedFirst records whether released was already set when the waiter's Hold returned.
  // Because released is set before first.reset(), a lock handed out early would see false.
  std::atomic<bool> released{false}, acquired{false}, releasedFirst{false};
  std::thread waiter([&] {
    auto lock = TSysFolderLock::Hold(dir.Path(), true);
    releasedFirst = released.load();
    acquired = lock != nullptr;
  });
  // Whenever the waiter runs, it must not get the lock before this line lets go of it.
  std::this_thread::yield();
  released = true;
  first.reset();
  waiter.join();
  EXPECT_TRUE(acquired);
  EXPECT_TRUE(releasedFirst);
}

namespace {
// Atomic because the waiting thread reads it through Ending while the test thread sets it.
std::atomic<bool> GEnding{false};
bool Ending() { return GEnding.load(); }
}  // namespace

// A holder waiting for a lock that is never let go gives up once the program is asked to end.
TEST(SysFolderLock, AWaitEndsWhenTheProgramIsAskedToEnd) {
  TTempDir dir;
  auto first = TSysFolderLock::Hold(dir.Path(), false);
  ASSERT_NE(first, nullptr);
  GEnding = false;
  // Installs Ending as the question a waiting Hold asks; it is set back to nullptr below so later
  // tests do not inherit it.
  SysSetEndQuestion(Ending);
  std::atomic<bool> returned{false}, gotLock{true};
  std::thread waiter([&] {
    auto lock = TSysFolderLock::Hold(dir.Path(), true);
    gotLock = lock != nullptr;
    returned = true;
  });
  std::this_thread::yield();
  // Right after the yield the waiter must still be blocked behind first; a true here means Hold
  // returned without waiting.
  EXPECT_FALSE(returned.load()) << "a held lock was not waited for";
  GEnding = true;
  waiter.join();  // before the change this waited for ever
  SysSetEndQuestion(nullptr);
  // The waiter gave up without a lock, and first is still held.
  EXPECT_FALSE(gotLock);
  EXPECT_NE(first, nullptr);
}

TEST(SysFolderLock, RemoveFolderTakesOnlyAnEmptyFolder) {
  TTempDir dir;
  const std::string d = dir.File("scene");
  ASSERT_TRUE(SysMakeFolder(d, true));
  WriteFileText(d + "/stray.txt", "x");
  {
    auto lock = TSysFolderLock::Hold(d, false);
    ASSERT_NE(lock, nullptr);
    std::string error;
    // RemoveFolder refuses a held folder that still holds a file, and the file survives the
    // refusal.
    EXPECT_FALSE(lock->RemoveFolder(&error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(ReadFileText(d + "/stray.txt"), "x");
  ASSERT_TRUE(SysDeleteFile(d + "/stray.txt"));
  {
    auto lock = TSysFolderLock::Hold(d, false);
    ASSERT_NE(lock, nullptr);
    // Once the folder is empty, RemoveFolder takes it while the lock is still held.
    EXPECT_TRUE(lock->RemoveFolder());
  }
  EXPECT_FALSE(PathExists(d));
  EXPECT_EQ(SortedNames(dir.Path()), TNames{});
}

#ifndef _WIN32
// A held folder is worked on through itself: after it was renamed and another folder (or a
// link) put under its name, deleting, clearing and removing touch only the held one.
TEST(SysFolderLock, WorksOnTheHeldFolderWhateverItsNameNowNames) {
  TTempDir dir;
  const std::string d = dir.File("scene"), moved = dir.File("moved"), victim = dir.File("victim");
  ASSERT_TRUE(SysMakeFolder(d, true));
  WriteFileText(d + "/sound0.wav", "ours");
  WriteFileText(d + "/obj0.png", "ours");
  ASSERT_TRUE(SysMakeFolder(d + "/full", true));
  WriteFileText(d + "/full/kept.txt", "ours");
  auto lock = TSysFolderLock::Hold(d, false);
  ASSERT_NE(lock, nullptr);
  // The held folder is renamed to "moved", and "victim" gets files with the same names as the held
  // folder's files.
  ASSERT_EQ(::rename(d.c_str(), moved.c_str()), 0);
  ASSERT_TRUE(SysMakeFolder(victim, true));
  for (const char* f : {"sound0.wav", "obj0.png", "important.txt"}) WriteFileText(victim + "/" + f, "theirs");

  struct TCase {
    const char* Name;
    // Puts either a new empty folder or a link to victim under the held folder's old name.
    std::function<void()> PutInPlace;
  } cases[] = {
      {"another folder", [&] { ASSERT_TRUE(SysMakeFolder(d, true)); }},
      {"a link", [&] { ASSERT_EQ(::symlink(victim.c_str(), d.c_str()), 0); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.PutInPlace();
    // sound0.wav is written again on each round, because the previous round removed it.
    WriteFileText(moved + "/sound0.wav", "ours");
    // RemoveFile acts inside the held folder, now reached as "moved", not inside what the old name
    // now names.
    EXPECT_TRUE(lock->RemoveFile("sound0.wav"));
    // A name that climbs out with ".." is refused, so victim's file stays.
    EXPECT_FALSE(lock->RemoveFile("../victim/important.txt"));
    EXPECT_TRUE(lock->Clear());
    std::string error;
    // RemoveFolder fails because "full" still holds a file.
    EXPECT_FALSE(lock->RemoveFolder(&error));
    EXPECT_FALSE(error.empty());
    // The old name still holds what was put there, a link or a folder, untouched.
    EXPECT_EQ(SysFileKind(d, false), std::string(c.Name) == "a link" ? TSysFileKind::Link : TSysFileKind::Folder);
    EXPECT_EQ(SortedNames(victim), (TNames{"important.txt", "obj0.png", "sound0.wav"}));
    // The held folder lost its files; a sub-folder with files stays, as SysClearFolder leaves it.
    EXPECT_EQ(SortedNames(moved), TNames{"full"});
    // Takes away the folder or link put in place, so the next case can put its own; as the link
    // test below shows, this does not follow the link into victim.
    SysRemoveTree(d);
  }
}
#endif

#ifndef _WIN32
// Programs started beside this one: one that ends by itself is seen to end; one asked to end
// ends; one that ignores the request is ended outright once the wait is over; none is left.
TEST(SysProgram, StartedProgramsEndAndAreEnded) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    bool EndsItself;
  } cases[] = {
      {"ends by itself", {"-c", "exit 3"}, true},
      {"ends when asked", {"-c", "exec sleep 30"}, false},
      {"ignores the request", {"-c", "trap '' TERM; exec sleep 30"}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A positive id means the program started; a path that cannot be run gives -1, as checked
    // after the loop.
    const int64_t id = SysStartProgram("/bin/sh", c.Args);
    ASSERT_GT(id, 0);
    if (c.EndsItself) {
      bool ended = false;
      // Polls up to 3000 times at 10 ms, so about 30 seconds, before taking the program as still
      // running.
      for (int tries = 0; tries < 3000 && !(ended = SysProgramEnded(id)); ++tries) SysSleepMs(10);
      EXPECT_TRUE(ended);
    } else {
      // The sleeping programs are still running right after the start.
      EXPECT_FALSE(SysProgramEnded(id));
      // Asks the program to end. For the one that ignores TERM, the program must still be ended
      // once the wait given by the second argument is over.
      SysEndProgram(id, 200);
      EXPECT_TRUE(SysProgramEnded(id));
    }
    // Reaped: nothing by that id is left, not even an ended child.
    EXPECT_FALSE(SysProcessAlive(id));
  }
  EXPECT_EQ(SysStartProgram("/no/such/program", {}), -1);
}
#endif

TEST(SysProgram, PathEnvironmentAndProcesses) {
  const std::string self = SysProgramPath();
  EXPECT_EQ(SysFileKind(self, true), TSysFileKind::File) << self;
  const std::string name = fs::path(self).filename().string();
  // The test binary's file name must start with "test_sys", so renaming the binary breaks this
  // check.
  EXPECT_EQ(name.rfind("test_sys", 0), 0u) << self;

  const std::string var = "QM_SYS_TEST_VARIABLE";
  // Unset first, so a value inherited from the caller's environment cannot affect the checks.
  SysUnsetEnv(var);
  EXPECT_EQ(SysGetEnv(var), std::nullopt);
  SysSetEnv(var, "a value with spaces");
  EXPECT_EQ(SysGetEnv(var), std::optional<std::string>("a value with spaces"));
  // The core reads some variables through the C library; it sees the same value.
  ASSERT_NE(std::getenv(var.c_str()), nullptr);
  EXPECT_EQ(std::string(std::getenv(var.c_str())), "a value with spaces");
  SysUnsetEnv(var);
  EXPECT_EQ(SysGetEnv(var), std::nullopt);
  EXPECT_EQ(std::getenv(var.c_str()), nullptr);

  EXPECT_GT(SysProcessId(), 0);
  EXPECT_TRUE(SysProcessAlive(SysProcessId()));
  // Zero and negative ids are never reported alive.
  EXPECT_FALSE(SysProcessAlive(0));
  EXPECT_FALSE(SysProcessAlive(-5));

  // Exit codes come back as the command gave them, through sh or cmd alike.
  for (int code : {0, 1, 3, 42}) {
    const std::string command = "exit " + std::to_string(code);
    // On POSIX, std::system returns a wait status rather than the code itself, so this checks the
    // conversion back to the code the shell exited with.
    EXPECT_EQ(SysCommandExitCode(std::system(command.c_str())), code) << command;
  }
}

#ifndef _WIN32
TEST(SysFiles, LinksAreReportedAndResolvedButNeverFollowedByRemovals) {
  TTempDir dir;
  ASSERT_TRUE(SysMakeFolder(dir.File("real"), false));
  WriteFileText(dir.File("real/file"), "keep");
  // The relative target is resolved against the link's own folder, and "chain" reaches the file
  // through "rel".
  ASSERT_EQ(::symlink("real/file", dir.File("rel").c_str()), 0);
  ASSERT_EQ(::symlink("rel", dir.File("chain").c_str()), 0);
  ASSERT_EQ(::symlink("loop2", dir.File("loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", dir.File("loop2").c_str()), 0);
  ASSERT_EQ(::symlink("real/none", dir.File("dangling").c_str()), 0);
  EXPECT_EQ(SysFileKind(dir.File("chain"), false), TSysFileKind::Link);
  EXPECT_EQ(SysFileKind(dir.File("chain"), true), TSysFileKind::File);
  // All links are followed to the end. A dangling link still resolves to its missing target, a
  // loop gives an empty string, and a name that is not a link comes back as it is.
  EXPECT_EQ(SysResolveLinks(dir.File("chain")), dir.File("real/file"));
  EXPECT_EQ(SysResolveLinks(dir.File("dangling")), dir.File("real/none"));
  EXPECT_EQ(SysResolveLinks(dir.File("loop1")), "");
  EXPECT_EQ(SysResolveLinks(dir.File("real/file")), dir.File("real/file"));

  // Clearing and removing trees take links as names, never as what they point at.
  const std::string scene = dir.File("scene");
  ASSERT_TRUE(SysMakeFolder(scene, true));
  ASSERT_EQ(::symlink(dir.File("real").c_str(), (scene + "/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("real/file").c_str(), (scene + "/filelink").c_str()), 0);
  // Clearing removes both links as names; the check after SysRemoveTree shows the target file
  // keeps its text.
  EXPECT_TRUE(SysClearFolder(scene));
  EXPECT_EQ(SortedNames(scene), TNames{});
  ASSERT_EQ(::symlink(dir.File("real").c_str(), (scene + "/dirlink").c_str()), 0);
  // A path that is itself a link to a folder is neither cleared through nor held.
  EXPECT_FALSE(SysClearFolder(scene + "/dirlink")) << "a link in place of the folder is not entered";
  EXPECT_FALSE(TSysFolderLock::Hold(scene + "/dirlink", false)) << "nor locked";
  SysRemoveTree(scene);
  EXPECT_FALSE(PathExists(scene));
  EXPECT_EQ(ReadFileText(dir.File("real/file")), "keep");
}

TEST(SysFiles, ReplaceKeepsTheModeAndNewFilesFollowTheUmask) {
  TTempDir dir;
  const std::string file = dir.File("Lake.ini");
  WriteFileText(file, "old");
  ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
  // Replacing an existing file keeps its mode, so 0604 survives.
  EXPECT_EQ(SysReplaceFile(file, "new"), TSysReplaceResult::Done);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  // umask returns the previous mask, which is put back right after the call.
  const mode_t mask = ::umask(022);
  EXPECT_EQ(SysReplaceFile(dir.File("New.ini"), "made"), TSysReplaceResult::Done);
  ::umask(mask);
  ASSERT_EQ(::stat(dir.File("New.ini").c_str(), &st), 0);
  // With umask 022, the expected 0644 is 0666 with the group and other write bits masked off.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}
#endif
