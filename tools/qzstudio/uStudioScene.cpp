// TStudioScene: making a scene from a picture, turning it, and where its file names lie.
#include "uStudioScene.h"
#include "uStudioSceneFiles.h"

#include <filesystem>

#include "base/uPaths.h"
#include "sys/uSysFiles.h"
#include "uSceneBuilder.h"

namespace qzstudio {

using namespace scenefile;
namespace fs = std::filesystem;

TStudioScene::TStudioScene() = default;
TStudioScene::~TStudioScene() = default;
TStudioScene::TStudioScene(TStudioScene&&) noexcept = default;
TStudioScene& TStudioScene::operator=(TStudioScene&&) noexcept = default;

void TStudioScene::NewFromPicture(const std::string& PictureFile) {
  TStudioScene fresh;
  int orientation = 1;
  int64_t transparent = 0;
  LoadScenePicture(PictureFile, fresh.Picture, &orientation, &transparent);
  if (const std::string note = TransparencyNote(PictureFile, transparent, fresh.Picture); !note.empty())
    fresh.Notes.push_back(note);
  // A camera held on its side stores the picture sideways and says so; the scene is upright.
  for (qm::TTurn t : qm::TurnsToUpright(orientation)) qm::TurnBitmap(fresh.Picture, t);
  fresh.PictureTurned = orientation != 1 && !qm::TurnsToUpright(orientation).empty();
  fresh.Mask.SetSize(fresh.Picture.Width(), fresh.Picture.Height());
  fresh.Mask.Clear(qm::AreaColors[0]);
  // Absolute, so that it stays found whatever folder the scene is saved to.
  fresh.BackgroundFile = fs::absolute(fs::path(PictureFile)).lexically_normal().string();
  const std::string name = qm::ExtractFileName(PictureFile);
  fresh.Title = name.substr(0, name.size() - qm::ExtractFileExt(name).size());
  // The builder's defaults for a scene without weather.
  fresh.Weather = qm::TWeatherParam{0, 0, 10, 90, 10, 0};
  fresh.FOrigin = PictureFile;
  // Nothing of it is saved yet.
  fresh.Modified = true;
  *this = std::move(fresh);
}

void TStudioScene::Turn(qm::TTurn T) {
  qm::TurnBitmap(Picture, T);
  qm::TurnBitmap(Mask, T);
  // An upside-down or mirrored-back picture is still not the file's own: it is written anew.
  PictureTurned = true;
  Modified = true;
}

std::string TStudioScene::ResolvePath(const std::string& Name, std::string* Why) const {
  if (Name.empty()) return std::string();
  if (IsChosenFromElsewhere(Name)) return Name;
  if (FSource.empty()) return std::string();
  std::string why;
  const std::string inside = qzscene::NameInSceneFolder(FSource, Name, why);
  if (Why) *Why = why;
  return inside.empty() ? std::string() : FSource + inside;
}

}  // namespace qzstudio
