// Unpacking a packaged scene into a private scene folder and loading its project; shared by
// the saver window, the configuration dialog and the render tool.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "project/uQZProject.h"

namespace qm {

// The hold of a running instance on its scene folder; the folder counts as left behind (and is
// removed by RemoveStaleSceneFolders) once no process holds it any more.
class TFolderOwnership;

struct TSceneFiles {
  std::string FTempDir;               // the scene folder, with its trailing separator
  std::vector<std::string> FResFiles;  // one path per resource; empty for a refused name
  std::string FProjectFile;           // FResFiles[1], or empty
  bool FMusicOn = false;              // the header's "Music" flag
  std::string FMusicFile;             // FTempDir + "music" + the extension of "MusicFile"
  std::shared_ptr<TFolderOwnership> FOwner;  // held from PrepareScene until CleanupScene
};

// The private per-user folder that holds scene folders: $XDG_RUNTIME_DIR/quillmere when that
// is usable, else <tmp>/quillmere-<uid> (Windows: <the user's temporary folder>\Quillmere);
// with its trailing separator. Created with mode 0700 when missing; it must be a real
// directory (not a link) owned by us with no group or other access. Throws
// std::runtime_error otherwise.
std::string GetSceneTempRoot();

// Unpacks the package of ProgramFile into Root (default GetSceneTempRoot()) + its file name + "/" and loads
// the project from it. With UniqueFolder (instances that a host runs side by side) the folder
// is the file name + "." + six random characters instead; so it is too when another running
// process holds the plain name. The folder is held until CleanupScene; then points the sound slots and object pictures at the extracted
// files (sound<i>.<ext>, obj<i>.<ext>). Header names that are not bare file names are not
// written anywhere. ReadMusicKeys fills FMusicOn and FMusicFile. A project that does not load
// leaves Project empty. Throws std::runtime_error when the scene folder cannot be made.
// Tools pass a Root of their own so that they never share a scene folder with a running saver.
void PrepareScene(const std::string& ProgramFile, TProject& Project, TSceneFiles& Files, bool ReadMusicKeys,
                  const std::string& Root = std::string(), bool UniqueFolder = false);

// Deletes the extracted files, then removes the scene folder and lets go of it. Throws std::runtime_error when
// the folder cannot be removed (it still holds other files).
void CleanupScene(TSceneFiles& Files);

// Removes a folder of ours and the files in it (start-up clears folders a killed process
// left). Links are removed, never followed; a link in place of Dir is removed itself.
void RemoveSceneFolder(const std::string& Dir);

// Removes the scene folders under Root (default GetSceneTempRoot()) that no running process
// holds: those a killed process left. Silent; a folder that cannot go now is tried next time.
// Nothing happens when the private folder is unusable (PrepareScene reports that).
void RemoveStaleSceneFolders(const std::string& Root = std::string());

// The reason SceneMissingReason gives for a program with no project attached at all.
inline constexpr char NoProjectReason[] = "the program carries no project";

// Why a prepared scene has nothing to show ("the program carries no project", or why its
// project did not load); empty when the project has a background.
std::string SceneMissingReason(const TSceneFiles& Files, const TProject& Project);

}  // namespace qm
