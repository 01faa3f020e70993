// TStudioScene: making a scene from a picture, turning it, and where its file names lie.
#include "uStudioScene.h"
#include "uStudioSceneFiles.h"

#include <climits>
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

bool TStudioScene::PictureFileSize(const std::string& PictureFile, int32_t& Width, int32_t& Height) {
  int orientation = 1;
  return UprightSize(PictureFile, Width, Height, orientation);
}

void TStudioScene::NewFromPicture(const std::string& PictureFile, TPictureSize Screen, const TProgress& Progress) {
  TStudioScene fresh;
  int orientation = 1;
  if (Progress) Progress(0, "Reading " + qm::ExtractFileName(PictureFile) + "...");
  // The size wanted is known from the header, so a JPEG is decoded no larger than needed; the
  // rest is scaled before the picture is turned upright (less to turn), so a sideways photo's
  // stored sides are the upright ones swapped.
  int32_t w = 0, h = 0;
  int stored = 1;
  TPictureSize target{INT32_MAX, INT32_MAX};
  if (Screen.Width > 0 && Screen.Height > 0 && UprightSize(PictureFile, w, h, stored))
    target = CoveringSize(w, h, Screen.Width, Screen.Height);
  bool sideways = Sideways(stored);
  int64_t transparent = 0;
  LoadScenePicture(PictureFile, fresh.Picture, &orientation, &transparent, sideways ? target.Height : target.Width,
                   sideways ? target.Width : target.Height);
  // The share of the picture as read, before any scaling.
  if (const std::string note = TransparencyNote(PictureFile, transparent, fresh.Picture); !note.empty())
    fresh.Notes.push_back(note);
  sideways = Sideways(orientation);
  const int32_t uw = sideways ? fresh.Picture.Height() : fresh.Picture.Width();
  const int32_t uh = sideways ? fresh.Picture.Width() : fresh.Picture.Height();
  // Decoded smaller already, maybe to the very size: scaled is what the file does not hold.
  const bool scale = target.Width < w || target.Height < h;
  if (target.Width < uw || target.Height < uh) {
    if (Progress)
      Progress(0.6, "Scaling down to " + std::to_string(target.Width) + " x " + std::to_string(target.Height) + "...");
    ScaleDownPicture(fresh.Picture, sideways ? target.Height : target.Width, sideways ? target.Width : target.Height);
  }
  // A camera held on its side stores the picture sideways and says so; the scene is upright.
  for (qm::TTurn t : qm::TurnsToUpright(orientation)) qm::TurnBitmap(fresh.Picture, t);
  fresh.PictureTurned = orientation != 1 && !qm::TurnsToUpright(orientation).empty();
  fresh.PictureScaled = scale;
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
