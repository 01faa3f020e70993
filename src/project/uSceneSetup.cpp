#include "project/uSceneSetup.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/uIniStore.h"
#include "base/uPaths.h"
#include "package/uProjectExtractor.h"

namespace qm {

namespace {

// A header is a few lines; anything far larger is not one of ours.
constexpr std::streamsize MaxHeaderBytes = 1 << 20;

std::string StripTrailingSeparator(std::string Path) {
  while (Path.size() > 1 && IsPathSeparator(Path.back())) Path.pop_back();
  return Path;
}

// Makes Dir (mode 0700) when missing and checks that it is a private directory of ours.
void EnsurePrivateDir(const std::string& Dir) {
  const std::string d = StripTrailingSeparator(Dir);
  if (::mkdir(d.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create folder " + d + ": " + std::strerror(errno));
  struct stat st;
  if (::lstat(d.c_str(), &st) != 0) throw std::runtime_error("cannot examine folder " + d + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) throw std::runtime_error(d + " is not a directory (a link or a file is in its place)");
  if (st.st_uid != ::getuid()) throw std::runtime_error(d + " is owned by another user");
  if ((st.st_mode & 077) != 0) throw std::runtime_error(d + " is open to other users (mode must be 0700)");
}

bool UsableDir(const char* Dir) {
  if (!Dir || !*Dir || Dir[0] != '/') return false;
  struct stat st;
  return ::stat(Dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(Dir, W_OK | X_OK) == 0;
}

std::string ReadHeaderText(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return std::string();
  std::string text(static_cast<size_t>(MaxHeaderBytes), '\0');
  in.read(text.data(), MaxHeaderBytes);
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// The most resources a package can hold: each needs at least its 4-byte size field.
int64_t ResourceLimit(const std::string& ProgramFile) {
  int32_t offset = 0, count = 0;
  if (!FindPackage(ProgramFile, offset, count) || count <= 0) return 0;
  struct stat st;
  if (::stat(ProgramFile.c_str(), &st) != 0) return 0;
  const int64_t left = static_cast<int64_t>(st.st_size) - offset - 4;
  return left <= 0 ? 0 : std::min<int64_t>(count, left / 4);
}

// Creating a scene folder and taking hold of it is one step for every other process: the
// clean-up, which runs under the same lock, never sees a folder between the two.
class TRootGuard {
 public:
  explicit TRootGuard(const std::string& Root)
      : FFd(::open(StripTrailingSeparator(Root).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    if (FFd >= 0) {
      while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~TRootGuard() {
    if (FFd >= 0) ::close(FFd);
  }
  TRootGuard(const TRootGuard&) = delete;
  TRootGuard& operator=(const TRootGuard&) = delete;

 private:
  int FFd;
};

}  // namespace

// A lock on the folder itself, kept while the folder is in use: the kernel lets go of it when
// the process ends, however it ends, so a folder nobody holds was left by a dead process.
class TFolderOwnership {
 public:
  explicit TFolderOwnership(int Fd) : FFd(Fd) {}
  ~TFolderOwnership() { ::close(FFd); }
  TFolderOwnership(const TFolderOwnership&) = delete;
  TFolderOwnership& operator=(const TFolderOwnership&) = delete;

  // Holds Dir when no other process does; nullptr otherwise.
  static std::shared_ptr<TFolderOwnership> TryHold(const std::string& Dir) {
    const int Fd = ::open(StripTrailingSeparator(Dir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) return nullptr;
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(Fd);
      return nullptr;
    }
    return std::make_shared<TFolderOwnership>(Fd);
  }

 private:
  int FFd;
};

std::string GetSceneTempRoot() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string root;
  if (UsableDir(runtime)) {
    root = IncludeTrailingSeparator(runtime) + "quillmere";
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = UsableDir(tmp) ? std::string(tmp) : std::string("/tmp");
    root = IncludeTrailingSeparator(base) + "quillmere-" + std::to_string(::getuid());
  }
  EnsurePrivateDir(root);
  return root + "/";
}

void PrepareScene(const std::string& ProgramFile, TProject& Project, TSceneFiles& Files, bool ReadMusicKeys,
                  const std::string& Root, bool UniqueFolder) {
  const std::string programName = ExtractFileName(ProgramFile);
  if (!IsBareFileName(programName)) throw std::runtime_error("no program file name in '" + ProgramFile + "'");
  const std::string root = Root.empty() ? GetSceneTempRoot() : IncludeTrailingSeparator(Root);
  {
    TRootGuard guard(root);
    Files.FOwner.reset();
    if (!UniqueFolder) {
      Files.FTempDir = root + programName + "/";
      EnsurePrivateDir(Files.FTempDir);
      Files.FOwner = TFolderOwnership::TryHold(Files.FTempDir);
    }
    if (!Files.FOwner) {
      std::string name = root + programName + ".XXXXXX";
      if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot create a scene folder in " + root + ": " + std::strerror(errno));
      Files.FTempDir = name + "/";
      Files.FOwner = TFolderOwnership::TryHold(Files.FTempDir);
      if (!Files.FOwner) throw std::runtime_error("cannot take hold of scene folder " + name);
    }
  }

  const std::string headerFile = Files.FTempDir + "QZHeader.dat";
  ExtractPackage(ProgramFile, {headerFile});
  TIniStore header(ReadHeaderText(headerFile));

  int64_t n = header.ReadInteger("Header", "ResCount", 0);
  n = std::max<int64_t>(0, std::min<int64_t>(n, ResourceLimit(ProgramFile)));
  Files.FResFiles.assign(static_cast<size_t>(n), std::string());
  for (int64_t i = 0; i < n; ++i) {
    const std::string name = header.ReadString("Header", "Res" + std::to_string(i), "");
    // A name with a folder part would write outside the scene folder: such a resource is
    // read past and written nowhere.
    if (IsBareFileName(name)) Files.FResFiles[static_cast<size_t>(i)] = Files.FTempDir + name;
  }
  ExtractPackage(ProgramFile, Files.FResFiles);

  if (ReadMusicKeys) {
    Files.FMusicOn = header.ReadBool("Header", "Music", false);
    Files.FMusicFile = Files.FTempDir + "music" + ExtractFileExt(header.ReadString("Header", "MusicFile", ""));
  }

  Files.FProjectFile = Files.FResFiles.size() > 1 ? Files.FResFiles[1] : std::string();
  Project.LoadFromFile(Files.FProjectFile);

  const int sounds = Project.GetSoundCount();
  for (int i = 0; i < sounds; ++i) {
    TSoundSlot& slot = Project.Sounds[static_cast<size_t>(i)];
    slot.SetFileName(Files.FTempDir + "sound" + std::to_string(i) + ExtractFileExt(slot.FileName()));
  }
  for (int32_t i = 0; i < Project.Objects.Count(); ++i) {
    if (auto* obj = dynamic_cast<TAnimImgObject*>(Project.Objects.Items(i)))
      obj->FFileName = Files.FTempDir + "obj" + std::to_string(i) + ExtractFileExt(obj->FFileName);
  }
}

void CleanupScene(TSceneFiles& Files) {
  for (const std::string& f : Files.FResFiles)
    if (!f.empty()) DeleteFileAt(f);
  if (Files.FTempDir.empty()) return;
  // The header is extracted before the resource list is known; a header that does not list
  // itself as resource 0 would otherwise stay behind and keep the folder from going.
  DeleteFileAt(IncludeTrailingSeparator(Files.FTempDir) + "QZHeader.dat");
  const std::string d = StripTrailingSeparator(Files.FTempDir);
  const bool removed = ::rmdir(d.c_str()) == 0 || errno == ENOENT;
  const int error = errno;
  // Let go either way: a folder that stays is then removed by the next start.
  Files.FOwner.reset();
  if (!removed) throw std::runtime_error("cannot remove scene folder " + d + ": " + std::strerror(error));
}

void RemoveSceneFolder(const std::string& Dir) {
  const std::string d = StripTrailingSeparator(Dir);
  struct stat st;
  if (d.empty() || ::lstat(d.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(d.c_str());
    return;
  }
  int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (dirent* e = ::readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    // Entries are unlinked, never followed; a sub-folder goes only when empty.
    if (::unlinkat(fd, e->d_name, 0) != 0 && errno == EISDIR) ::unlinkat(fd, e->d_name, AT_REMOVEDIR);
  }
  ::closedir(dir);
  ::rmdir(d.c_str());
}


void RemoveStaleSceneFolders(const std::string& Root) {
  std::string root;
  try {
    root = Root.empty() ? GetSceneTempRoot() : IncludeTrailingSeparator(Root);
  } catch (...) {
    return;
  }
  TRootGuard guard(root);
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = root + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // A folder that a running process holds is in use; the hold lasts while it is removed.
    if (auto hold = TFolderOwnership::TryHold(path)) RemoveSceneFolder(path);
  }
}

}  // namespace qm
