// Unpacking a packaged scene into a private scene folder and loading its project; shared by
// the saver window, the configuration dialog and the render tool.
#pragma once
#include <string>
#include <vector>

#include "project/uQZProject.h"

namespace qm {

struct TSceneFiles {
  std::string FTempDir;               // the scene folder, with its trailing separator
  std::vector<std::string> FResFiles;  // one path per resource; empty for a refused name
  std::string FProjectFile;           // FResFiles[1], or empty
  bool FMusicOn = false;              // the header's "Music" flag
  std::string FMusicFile;             // FTempDir + "music" + the extension of "MusicFile"
};

// The private per-user folder that holds scene folders: $XDG_RUNTIME_DIR/quillmere when that
// is usable, else <tmp>/quillmere-<uid>; with its trailing separator. Created with mode 0700
// when missing; it must be a real directory (not a link) owned by us with no group or other
// access. Throws std::runtime_error otherwise.
std::string GetSceneTempRoot();

// Unpacks the package of ProgramFile into Root (default GetSceneTempRoot()) + its file name + "/" and loads
// the project from it; then points the sound slots and object pictures at the extracted
// files (sound<i>.<ext>, obj<i>.<ext>). Header names that are not bare file names are not
// written anywhere. ReadMusicKeys fills FMusicOn and FMusicFile. A project that does not load
// leaves Project empty. Throws std::runtime_error when the scene folder cannot be made.
// Tools pass a Root of their own so that they never share a scene folder with a running saver.
void PrepareScene(const std::string& ProgramFile, TProject& Project, TSceneFiles& Files, bool ReadMusicKeys,
                  const std::string& Root = std::string());

// Deletes the extracted files, then removes the scene folder. Throws std::runtime_error when
// the folder cannot be removed (it still holds other files).
void CleanupScene(TSceneFiles& Files);

// Removes a folder of ours and the files in it (start-up clears folders a killed process
// left). Links are removed, never followed; a link in place of Dir is removed itself.
void RemoveSceneFolder(const std::string& Dir);

}  // namespace qm
