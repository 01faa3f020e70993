#include "project/uSceneSetup.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/uIniStore.h"
#include "base/uPaths.h"
#include "base/uStageLog.h"
#include "package/uProjectExtractor.h"
#include "sys/uSysFiles.h"

namespace qm {

namespace {

// A header is a few lines; anything far larger is not one of ours.
constexpr std::streamsize MaxHeaderBytes = 1 << 20;

std::string StripTrailingSeparator(std::string Path) {
  while (Path.size() > 1 && IsPathSeparator(Path.back())) Path.pop_back();
  return Path;
}

std::string ReadHeaderText(const std::string& FileName) {
  std::ifstream in(SysFsPath(FileName), std::ios::binary);
  if (!in) return std::string();
  // Read as it comes, up to the bound: a megabyte set aside and cleared for a few lines would
  // cost more than reading them.
  std::string text;
  char chunk[4096];
  while (static_cast<std::streamsize>(text.size()) < MaxHeaderBytes) {
    in.read(chunk, std::min<std::streamsize>(sizeof(chunk), MaxHeaderBytes - static_cast<std::streamsize>(text.size())));
    if (in.gcount() <= 0) break;
    text.append(chunk, static_cast<size_t>(in.gcount()));
  }
  return text;
}

// The most resources a package can hold: each needs at least its 4-byte size field.
int64_t ResourceLimit(const std::string& ProgramFile) {
  int32_t offset = 0, count = 0;
  if (!FindPackage(ProgramFile, offset, count) || count <= 0) return 0;
  TSysFileInfo info;
  if (!SysGetFileInfo(ProgramFile, true, info)) return 0;
  const int64_t left = info.Size - offset - 4;
  return left <= 0 ? 0 : std::min<int64_t>(count, left / 4);
}

// Creating a scene folder and taking hold of it is one step for every other process: the
// clean-up, which runs under the same lock on the root, never sees a folder between the two.
// Without the lock (the root cannot be opened) both go on unguarded.
std::unique_ptr<TSysFolderLock> GuardRoot(const std::string& Root) { return TSysFolderLock::Hold(Root, true); }

}  // namespace

// A lock on the folder itself, kept while the folder is in use: the system lets go of it when
// the process ends, however it ends, so a folder nobody holds was left by a dead process.
class TFolderOwnership {
 public:
  explicit TFolderOwnership(std::unique_ptr<TSysFolderLock> Lock) : FLock(std::move(Lock)) {}

  // Holds Dir when no other process does; nullptr otherwise.
  static std::shared_ptr<TFolderOwnership> TryHold(const std::string& Dir) {
    auto lock = TSysFolderLock::Hold(Dir, false);
    return lock ? std::make_shared<TFolderOwnership>(std::move(lock)) : nullptr;
  }
  TSysFolderLock& Lock() { return *FLock; }

 private:
  std::unique_ptr<TSysFolderLock> FLock;
};

std::string GetSceneTempRoot() {
  const std::string root = SysUserPrivateFolder();
  SysMakePrivateFolder(root);
  return root + "/";
}

void PrepareScene(const std::string& ProgramFile, TProject& Project, TSceneFiles& Files, bool ReadMusicKeys,
                  const std::string& Root, bool UniqueFolder) {
  const std::string programName = ExtractFileName(ProgramFile);
  if (!IsBareFileName(programName)) throw std::runtime_error("no program file name in '" + ProgramFile + "'");
  const std::string root = Root.empty() ? GetSceneTempRoot() : IncludeTrailingSeparator(Root);
  {
    const auto guard = GuardRoot(root);
    if (!guard && SysEndRequested()) throw std::runtime_error("the program is ending");
    Files.FOwner.reset();
    if (!UniqueFolder) {
      Files.FTempDir = root + programName + "/";
      SysMakePrivateFolder(Files.FTempDir);
      Files.FOwner = TFolderOwnership::TryHold(Files.FTempDir);
    }
    if (!Files.FOwner) {
      std::string error;
      const std::string name = SysMakeUniqueFolder(root + programName + ".", error);
      if (name.empty()) throw std::runtime_error("cannot create a scene folder in " + root + ": " + error);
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
  StageMark("package found and extracted");

  if (ReadMusicKeys) {
    Files.FMusicOn = header.ReadBool("Header", "Music", false);
    Files.FMusicFile = Files.FTempDir + "music" + ExtractFileExt(header.ReadString("Header", "MusicFile", ""));
  }

  Files.FProjectFile = Files.FResFiles.size() > 1 ? Files.FResFiles[1] : std::string();
  Project.LoadFromFile(Files.FProjectFile);
  StageMark("project read, pictures decoded");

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
  // Through the held folder where there is one: whatever its path has come to name, only the
  // folder's own files go.
  auto remove = [&](const std::string& File) {
    if (Files.FOwner)
      Files.FOwner->Lock().RemoveFile(ExtractFileName(File));
    else
      DeleteFileAt(File);
  };
  for (const std::string& f : Files.FResFiles)
    if (!f.empty()) remove(f);
  if (Files.FTempDir.empty()) return;
  // The header is extracted before the resource list is known; a header that does not list
  // itself as resource 0 would otherwise stay behind and keep the folder from going.
  remove(IncludeTrailingSeparator(Files.FTempDir) + "QZHeader.dat");
  const std::string d = StripTrailingSeparator(Files.FTempDir);
  // Removed while still held, so that no other process takes the folder over in between.
  std::string error;
  const bool removed = Files.FOwner ? Files.FOwner->Lock().RemoveFolder(&error) : SysRemoveEmptyFolder(d, &error);
  // Let go either way: a folder that stays is then removed by the next start.
  Files.FOwner.reset();
  if (!removed) throw std::runtime_error("cannot remove scene folder " + d + ": " + error);
}

void RemoveSceneFolder(const std::string& Dir) {
  const std::string d = StripTrailingSeparator(Dir);
  if (d.empty()) return;
  const TSysFileKind kind = SysFileKind(d, false);
  if (kind == TSysFileKind::Missing) return;
  if (kind != TSysFileKind::Folder) {
    SysDeleteFile(d);
    return;
  }
  if (SysClearFolder(d)) SysRemoveEmptyFolder(d);
}

void RemoveStaleSceneFolders(const std::string& Root) {
  std::string root;
  try {
    root = Root.empty() ? GetSceneTempRoot() : IncludeTrailingSeparator(Root);
  } catch (...) {
    return;
  }
  const auto guard = GuardRoot(root);
  if (!guard && SysEndRequested()) return;
  std::vector<std::string> names;
  if (!SysListFolder(root, names)) return;
  for (const std::string& name : names) {
    const std::string path = root + name;
    if (SysFileKind(path, false) != TSysFileKind::Folder) continue;
    // A folder that a running process holds is in use; the hold lasts while it is removed,
    // and the removal goes through the held folder, never through a name swapped meanwhile.
    if (auto hold = TSysFolderLock::Hold(path, false)) {
      if (hold->Clear()) hold->RemoveFolder();
    }
  }
}

std::string SceneMissingReason(const TSceneFiles& Files, const TProject& Project) {
  if (!Project.Background.Empty()) return std::string();
  if (Files.FProjectFile.empty() || Project.LoadError.empty()) return NoProjectReason;
  return Project.LoadError;
}

}  // namespace qm
