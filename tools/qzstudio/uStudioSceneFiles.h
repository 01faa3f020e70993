// What the files of the scene share: reading and writing files with messages that name them,
// telling pictures apart, the picture limits, and the text conversions between the editor, the
// scene file and the project. The scene's steps (uStudioSceneRead, uStudioSceneSave,
// uStudioSceneChecks, uStudioScenePackage) each live in a file of their own.
#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"
#include "project/uSceneSetup.h"
#include "uStudioScene.h"
#include "uSceneWriter.h"
#include "uToolCommon.h"

namespace qzstudio {
namespace scenefile {

using qzscene::TBytes;

// Files the save writes itself; a named file must not take one of these names.
extern const char* const OwnFileNames[4];

[[noreturn]] void Fail(const std::string& Where, const std::string& Why);

std::string ErrnoText(int Error);

TBytes ReadFileOrFail(const std::string& Path);

// Writes a file of the private folder (not a scene folder: no care for the old content).
void WritePrivateFile(const std::string& Path, const TBytes& Bytes);

bool SameFileBytes(const std::string& A, const std::string& B);

std::string Lower(const std::string& S);

// "The music" -> "the music", for the middle of a sentence.
std::string LowerFirst(std::string S);

enum class TPictureKind { None, Jpeg, Png, Bmp, Gif };

const char* KindName(TPictureKind K);

TPictureKind KindOfName(const std::string& Name);

TPictureKind KindOfBytes(const TBytes& B);

bool JpegComplete(const TBytes& B);

// The size a picture file states in its header; false when it cannot be told.
bool PictureSize(const TBytes& B, TPictureKind Kind, int64_t& W, int64_t& H);

bool BeyondLimits(int64_t W, int64_t H);

std::string LimitsText();

// A scene picture (JPEG, PNG or BMP, told apart by the extension as the builder does), with
// the spare byte of every pixel 0 as the player's decoded pictures have it.
// Orientation, when given, gets the orientation a JPEG's Exif block records (1 otherwise).
// Transparent, when given, gets how many pixels of a PNG are not opaque (0 for the others).
// A JPEG may be decoded smaller, down to MinWidth x MinHeight (as stored, before any turn).
void LoadScenePicture(const std::string& Path, qm::TBitmap32& Out, int* Orientation = nullptr,
                      int64_t* Transparent = nullptr, int32_t MinWidth = INT32_MAX,
                      int32_t MinHeight = INT32_MAX);

// The note for a picture with Transparent of its pixels not opaque; empty for none. A saver has
// nothing behind its picture, so such pixels show the colour the file stores beneath them, as
// the builder and the editor's own canvas take them.
std::string TransparencyNote(const std::string& Path, int64_t Transparent, const qm::TBitmap32& Picture);

// Whether turning a picture of Exif orientation Orientation upright swaps its sides.
bool Sideways(int Orientation);

// The upright size of a scene picture from its header, and a JPEG's Exif orientation (1 for
// others); false when the file is no JPEG, PNG or BMP whose header says.
bool UprightSize(const std::string& Path, int32_t& Width, int32_t& Height, int& Orientation);

// Every pixel to its area colour; returns how many were in none of the five colours.
int64_t NormalizeMask(qm::TBitmap32& Mask);

std::string SizeText(int64_t W, int64_t H);

std::string AbsoluteFolder(const std::string& Folder);

// A name the editor made absolute: a file chosen from elsewhere. Names stored in scenes may
// carry a Windows folder of the machine the scene was made on (C:\Scenes\boat.bmp); where
// such a name is absolute (on Windows) it counts only when the file is there.
bool IsChosenFromElsewhere(const std::string& Name);

// Text lines of a project keep CR LF; the editor's keep LF.
std::string ToEditorLines(const std::string& S);

std::string ToProjectLines(const std::string& S);

std::string EscapeLines(const std::string& S);

// A value that one INI line gives back exactly.
bool FitsOneIniLine(const std::string& S);

bool HasLineBreak(const std::string& S);

std::string WeatherKindName(int32_t Kind);

// The private folder of an unpacked scene; removed with the last scene that refers to it.
struct TUnpackedFolder {
  std::string Path;  // with its trailing separator
  ~TUnpackedFolder() {
    qm::RemoveSceneFolder(Path + "in/");
    qm::RemoveSceneFolder(Path);
  }
};

// name.ext -> name-N.ext
std::string NumberedName(const std::string& Name, int N);

}  // namespace scenefile

// The named files of a scene, which the save copies and the checks look at.
struct TStudioScene::TNames {
  // A named file of the scene: what it is for (for messages), its name and where it lies.
  struct TNamed {
    std::string What;
    std::string Name;
    std::string Path;
    bool Picture = false;  // a picture to check now: the thumbnail or an object's
    bool Object = false;
  };

  static std::vector<TNamed> NamedFiles(const TStudioScene& S);
};

}  // namespace qzstudio
