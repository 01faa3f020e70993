// Test helpers: a temporary folder that removes itself, whole-file reads and writes, and
// small valid project files and packages built in code.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gfx/uBitmap32.h"
#include "uSceneWriter.h"

namespace qmtest {

using qzscene::TBytes;

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }
  // Path() + "/" + Name; on Windows spelt with its own separator, as the system gives paths
  // back ("C:\Temp\qmtest-x\a\b").
  std::string File(const std::string& Name) const;

 private:
  std::string FPath;
};

// Puts the program's private per-user folder into Base for the life of the object, through
// what the system reads for it: XDG_RUNTIME_DIR on POSIX, the temporary folder (TMP and
// TEMP) on Windows. The earlier values come back afterwards.
class TScopedPrivateBase {
 public:
  explicit TScopedPrivateBase(const std::string& Base);
  ~TScopedPrivateBase();
  TScopedPrivateBase(const TScopedPrivateBase&) = delete;
  TScopedPrivateBase& operator=(const TScopedPrivateBase&) = delete;
  // Where the private folder then lies, without a trailing separator: Base/quillmere on
  // POSIX, Base\Quillmere on Windows.
  std::string Folder() const;
  // The same as GetSceneTempRoot gives it, with its trailing separator.
  std::string Root() const { return Folder() + "/"; }

 private:
  std::string FBase;
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// A 24-bit bottom-up BMP file of Picture's pixels.
TBytes MakeBmp24(const qm::TBitmap32& Picture);

// S as one argument for the command interpreter std::system runs: sh, or cmd on Windows
// (where file names hold no double quotes).
std::string ShellQuote(const std::string& S);

// Removes a folder tree (test clean-up only).
void RemoveTree(const std::string& Path);

void WriteFileBytes(const std::string& Path, const TBytes& Bytes);
void WriteFileText(const std::string& Path, const std::string& Text);
TBytes ReadFileBytes(const std::string& Path);
std::string ReadFileText(const std::string& Path);
bool PathExists(const std::string& Path);

TBytes ToBytes(const std::string& Text);

// A JPEG of W x H filled with Color (0xRRGGBB), quality 95.
TBytes MakeJpeg(int32_t W, int32_t H, uint32_t Color);

// Jpeg with an Exif block recording Orientation put right after its start marker, the block
// in Motorola (BigEndian) or Intel byte order, the orientation entry after an unrelated one.
TBytes WithExifOrientation(const TBytes& Jpeg, uint16_t Orientation, bool BigEndian);

// Rewrites the size in the first frame header of a JPEG; false when there is none.
bool PatchJpegSize(TBytes& Jpeg, uint16_t W, uint16_t H);

// A complete, loadable project of W x H: a one-colour background, a thumbnail, a mask of
// area 0 everywhere, no water areas, no weather, empty tail fields.
qzscene::TProjectImage MakeProjectImage(int32_t W = 8, int32_t H = 4);

// A package of Resources as the scene tool attaches it: its head, then each sized resource.
TBytes PackageBytes(const std::vector<TBytes>& Resources);

// Program bytes (a stand-in image of Size bytes that holds no marker) followed by the
// package of a scene: header, project, then Extra resources under Names (Names[i] for
// resource i + 2). The header lists every name.
TBytes MakeProgramWithScene(const TBytes& Project, const std::vector<std::string>& ExtraNames,
                            const std::vector<TBytes>& Extra, size_t ProgramSize = 3000);

// Program bytes with a package whose project file stops right after its tag; the reason
// its loading gives.
TBytes MakeProgramWithBrokenProject();
extern const char* const BrokenProjectReason;

}  // namespace qmtest

namespace qmtest {
// Prefix + I + Suffix, built by appending (GCC 12 misreports "literal" + std::string).
std::string Numbered(const char* Prefix, int I, const char* Suffix = "");
}  // namespace qmtest
