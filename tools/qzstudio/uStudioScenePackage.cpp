// A saved scene built into a program or a project file, and the scene as the player would load
// it, for the preview.
#include "uStudioSceneFiles.h"

#include <algorithm>
#include <filesystem>

#include "base/uPaths.h"
#include "uSceneBuilder.h"

namespace qzstudio {

using namespace scenefile;
namespace fs = std::filesystem;

void TStudioScene::Build(const std::string& Out, const std::string& Program) const {
  if (FFolder.empty()) throw EStudioError("The scene has not been saved yet; save it before building.");
  if (Modified) throw EStudioError("The scene has changes that are not saved; save it before building.");
  try {
    qzscene::BuildScene(FFolder, Out, Program);
  } catch (const std::exception& e) {
    throw EStudioError(e.what());
  }
}

void TStudioScene::FillProject(qm::TProject& Project) const {
  Project.Objects.Clear();
  Project.LoadError.clear();
  Project.Background.Assign(Picture);
  Project.Mask.Assign(Mask);
  Project.Thumbnail.Assign(qzscene::MakeThumbnail(Picture));
  Project.WaveParams = {};
  for (int32_t a = 0; a < std::clamp(AreaCount, 0, 4); ++a)
    Project.WaveParams[static_cast<size_t>(a)] = Areas[static_cast<size_t>(a)];
  Project.Weather = Weather;
  if (Project.Weather.Opacity == 0 && Project.Weather.Kind == 1) Project.Weather.Opacity = 9;
  if (Project.Weather.Opacity == 0 && Project.Weather.Kind == 2) Project.Weather.Opacity = 6;
  Project.Title = Title;
  Project.Description = ToProjectLines(Description);
  Project.Width = Picture.Width();
  Project.Height = Picture.Height();

  // The slots as the builder stores them, then the looping sound in the first free one.
  Project.Sounds = {};
  size_t used = 0;
  for (; used < Sounds.size() && !Sounds[used].File.empty(); ++used) {
    qm::TSoundSlot& slot = Project.Sounds[used];
    slot.SetFileName(qm::ExtractFileName(Sounds[used].File));
    slot.PlayMode = Sounds[used].PlayMode;
    slot.MinSeconds = Sounds[used].MinSeconds;
    slot.MaxSeconds = Sounds[used].MaxSeconds;
  }
  if (!HeadSound.empty() && used < Project.Sounds.size()) {
    Project.Sounds[used].SetFileName(qm::ExtractFileName(HeadSound));
    Project.Sounds[used].PlayMode = 0;
  }
  Project.ObjectsText = ObjectsText;
  Project.BuildText = BuildText;

  Project.Objects.LoadFromIni(ObjectsText);
  for (int32_t i = 0; i < Project.Objects.Count(); ++i)
    if (auto* obj = dynamic_cast<qm::TAnimImgObject*>(Project.Objects.Items(i))) {
      // Not in the folder: only the file-name part, for the shared media folder, as the player.
      const std::string path = ResolvePath(obj->FFileName);
      obj->FFileName = path.empty() ? qm::ExtractFileName(obj->FFileName) : path;
    }
}

}  // namespace qzstudio
