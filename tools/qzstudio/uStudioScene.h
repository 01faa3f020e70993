// TStudioScene: the scene being edited, as the editor holds it: the decoded picture, the mask
// painted in the area colours, every record and text of the scene, and the files it names.
// Loading always goes into a fresh scene that replaces this one only when it succeeded, and
// saving writes each file under a temporary name first, so a failed step loses nothing.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"
#include "gfx/uDraw.h"
#include "project/uCommonConst.h"
#include "uScaleDown.h"

namespace qm {
class TProject;
}

namespace qzstudio {

// A step that failed; the message names the file and the reason.
class EStudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TSoundEntry {
  std::string File;  // empty: the slot is free
  int32_t PlayMode = 0;  // 0 loop from the start, 1 random interval, 2 fixed interval
  int32_t MinSeconds = 0;
  int32_t MaxSeconds = 0;
};

class TStudioScene {
 public:
  TStudioScene();
  ~TStudioScene();
  TStudioScene(TStudioScene&&) noexcept;
  TStudioScene& operator=(TStudioScene&&) noexcept;

  // What a long step has done (0 to 1) and is doing now, for a progress window.
  using TProgress = std::function<void(double Done, const std::string& What)>;

  // A new scene around a picture (JPEG, PNG or BMP): no water, no weather, no objects; the
  // title is the picture's file name without its extension. Throws EStudioError.
  // A JPEG's Exif orientation is applied: the scene's picture is upright. With a Screen size,
  // a picture larger than needed to cover that screen is scaled down to the size that does
  // (CoveringSize, ScaleDownPicture) before anything else is made of it; the next save writes
  // it under a name of its own.
  void NewFromPicture(const std::string& PictureFile, TPictureSize Screen = {}, const TProgress& Progress = {});
  // The size of the picture a file holds, upright, from its header alone (quick, whatever the
  // picture's size); false when the file is no JPEG, PNG or BMP whose header says.
  static bool PictureFileSize(const std::string& PictureFile, int32_t& Width, int32_t& Height);
  // Turns the picture and the mask a quarter left or right, or flips them horizontally. The
  // next save writes the picture as it now stands under a name of its own.
  void Turn(qm::TTurn T);
  // Opens a scene folder (or its scene.ini), a project file (.qzp) or a packaged program
  // (anything else that carries a package: a saver or player for Linux or Windows). A
  // packaged scene is unpacked into a private folder that lives as long as the scene.
  // Throws EStudioError and leaves this scene as it was.
  void Open(const std::string& Path);

  // Writes the scene folder: scene.ini, the mask picture, the objects text and a copy of every
  // file the scene names that does not lie there yet, all under relative names. Save writes to
  // Folder() (EStudioError when the scene has none yet). Nothing is written while Problems()
  // lists anything; its first entry is then the message. Afterwards Folder() is the folder
  // and Modified is false.
  void Save();
  void SaveAs(const std::string& Folder);

  // Why the player would refuse the scene or lose part of it, one sentence each; empty when
  // nothing stands in the way of a save or a build.
  std::vector<std::string> Problems() const;

  // Builds the saved folder into a packaged program (a copy of Program with the scene
  // attached) or, for Out ending in .qzp, a project file. The scene must be saved.
  void Build(const std::string& Out, const std::string& Program) const;

  // Fills Project as the player would load this scene: pictures, records (with the player's
  // opacity defaults for snow and rain), texts, sound slots and the objects, each object's
  // picture file pointed at where it lies now. Objects are not started.
  void FillProject(qm::TProject& Project) const;

  // Where a file name of the scene lies now: a file chosen from elsewhere as it is, others
  // in the folder the scene was read from, by the builder's rule (never outside it). Empty
  // when the scene has no such folder yet, or when the folder holds no such file (Why, when
  // given, says what is wrong).
  std::string ResolvePath(const std::string& Name, std::string* Why = nullptr) const;

  // The folder the scene was opened from or last saved to; empty for a new scene or one
  // read from a project file or a program.
  const std::string& Folder() const { return FFolder; }
  // What was opened or made from, for the window's title and messages.
  const std::string& Origin() const { return FOrigin; }

  // The scene. File names are relative to the source folder or absolute (chosen from
  // elsewhere); a save copies the files into the scene folder and makes them relative.
  qm::TBitmap32 Picture;  // the background, decoded
  qm::TBitmap32 Mask;     // the picture's size; every pixel one of qm::AreaColors
  std::array<qm::TWaveParam, 4> Areas{};
  int32_t AreaCount = 0;  // area records kept: at least the highest area painted or set up
  qm::TWeatherParam Weather{};  // as stored; Opacity 0 is the player's default
  std::string Title;
  std::string Description;  // line breaks as '\n'
  std::string BackgroundFile;
  std::string ThumbnailFile;  // empty: made from the picture when building
  std::array<TSoundEntry, 8> Sounds{};  // the used slots first
  std::string HeadSound;  // the scene's one extra looping sound; empty for none
  std::string MusicFile;
  std::string ObjectsText;  // the objects INI text exactly as the player reads it
  std::string BuildText;
  bool Modified = false;
  // The picture is no longer as its file holds it (turned upright or by the user).
  bool PictureTurned = false;
  // The picture was scaled down from its file's size when the scene was made.
  bool PictureScaled = false;
  // What loading noticed and mended, for the user (mask pixels in other colours, ...).
  std::vector<std::string> Notes;

 private:
  // Reading, saving and the list of named files, each in a file of its own; nested types so
  // that they reach the fields below.
  struct TReader;
  struct TWriter;
  struct TNames;
  std::string FFolder;
  std::string FOrigin;
  std::string FSource;  // where relative names resolve, with a trailing '/'
  std::shared_ptr<void> FUnpacked;  // the private folder of a packaged scene, removed with it
};

}  // namespace qzstudio
