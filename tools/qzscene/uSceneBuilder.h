// Building a scene folder (scene.ini and the files it names) into a project file or a packaged
// program. The tool's build command and the scene editor share it, so that both read scene.ini
// with the same keys, defaults and rules.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"
#include "project/uCommonConst.h"
#include "uSceneWriter.h"

namespace qzscene {

// JPEG quality of pictures the builder encodes itself (PNG and BMP backgrounds, thumbnails).
constexpr int BackgroundQuality = 92;
// Width of a thumbnail made from the background (narrower backgrounds keep their width).
constexpr int32_t ThumbnailWidth = 160;

// One [SoundN] slot as written.
struct TSceneSlot {
  std::string File;
  int32_t PlayMode = 0;
  int32_t MinSeconds = 0;
  int32_t MaxSeconds = 0;
};

// The keys of a scene.ini as the builder reads them, with its defaults. File names are kept
// as written (relative to the scene folder).
struct TSceneIni {
  std::string Title;
  std::string Description;  // as written: "\n" is still two characters
  std::string Background, Thumbnail, Mask, SoundFile, Music, ObjectsFile;
  std::vector<qm::TWaveParam> Areas;  // [Area1] .. the highest [AreaN] present
  std::string WeatherKind;            // as written; ParseWeatherKind gives the number
  qm::TWeatherParam Weather{};        // Kind is left 0
  std::vector<TSceneSlot> Slots;      // [Sound0] .. up to the first slot without a File
  std::string BuildText;              // [Build] Text
  std::string BuildFile;              // [Build] File: the build text lies in this file
};
TSceneIni ReadSceneIni(const std::string& IniText);

// "none", "snow", "rain" (any letter case, empty is none) or a number. Throws
// std::runtime_error with the builder's message for anything else.
int32_t ParseWeatherKind(const std::string& Value);

// Where the file a scene names lies: in its folder and nowhere else. The name as it stands
// while it leads to a file inside the folder (boat.png, pics/boat.png); else its file-name
// part (a name may carry a folder of the machine the scene was made on, C:\Scenes\boat.png,
// or one written to reach out, ../secret/key), which must be a file in the folder. A link is
// followed only to a file inside the folder. Gives the name relative to Folder, or empty with
// Why saying what is wrong.
std::string NameInSceneFolder(const std::string& Folder, const std::string& Name, std::string& Why);

// S with every "\n" (backslash, n) replaced by Break.
std::string UnescapeLines(const std::string& S, const std::string& Break);

// The thumbnail the builder makes when the scene names none: a box-filtered reduction of
// Picture to ThumbnailWidth pixels wide, and that picture as the JPEG bytes it stores.
qm::TBitmap32 MakeThumbnail(const qm::TBitmap32& Picture);
TBytes MakeThumbnailJpeg(const qm::TBitmap32& Picture);

// Builds SceneDir into Out: a project file when Out ends in .qzp, else a copy of Program
// (empty: the quillmere beside the running tool) with the package attached, mode 0755.
// Throws std::runtime_error with the reason.
void BuildScene(const std::string& SceneDir, const std::string& Out, const std::string& Program);

}  // namespace qzscene
