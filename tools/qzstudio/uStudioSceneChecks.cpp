// The checks of a scene: why the player would refuse it or lose part of it.
#include "uStudioSceneFiles.h"

#include <filesystem>
#include <map>

#include "base/uPaths.h"
#include "sys/uSysFiles.h"

namespace qzstudio {

using namespace scenefile;
namespace fs = std::filesystem;

// Every problem is collected rather than stopping at the first, in a fixed order: picture, mask,
// records, title, file names, sounds, objects, the named files themselves, and the weather.
std::vector<std::string> TStudioScene::Problems() const {
  std::vector<std::string> p;
  if (Picture.Empty()) {
    p.push_back("The scene has no picture.");
  } else if (BeyondLimits(Picture.Width(), Picture.Height())) {
    p.push_back("The picture is " + SizeText(Picture.Width(), Picture.Height()) + " pixels, but " + LimitsText() + ".");
  }
  if (Mask.Width() != Picture.Width() || Mask.Height() != Picture.Height()) {
    p.push_back("The mask is " + SizeText(Mask.Width(), Mask.Height()) + " pixels but the picture is " +
                SizeText(Picture.Width(), Picture.Height()) + "; they must have one size.");
  } else {
    int64_t other = 0;
    for (int32_t y = 0; y < Mask.Height(); ++y) {
      const uint32_t* row = Mask.ScanLine(y);
      // A pixel counts only if it is neither AreaColors[0], the colour a new scene's mask is
      // cleared to, nor a colour that AreaOfColor maps to an area.
      for (int32_t x = 0; x < Mask.Width(); ++x) other += row[x] != qm::AreaColors[0] && qm::AreaOfColor(row[x]) == 0;
    }
    if (other == 1) p.push_back("1 pixel of the mask is in no area colour; the player would take it as no water.");
    if (other > 1)
      p.push_back(std::to_string(other) +
                  " pixels of the mask are in no area colour; the player would take them as no water.");
  }
  if (AreaCount < 0 || AreaCount > 4)
    p.push_back("The scene has " + std::to_string(AreaCount) + " water-area records; a scene stores one to four.");
  if (HasLineBreak(Title)) p.push_back("The title cannot hold a line break.");

  if (BackgroundFile.empty())
    p.push_back("The scene names no background picture file.");
  else if (KindOfName(BackgroundFile) == TPictureKind::None || KindOfName(BackgroundFile) == TPictureKind::Gif)
    p.push_back("The background " + BackgroundFile + " must be a JPEG, PNG or BMP picture.");
  if (!ThumbnailFile.empty() &&
      (KindOfName(ThumbnailFile) == TPictureKind::None || KindOfName(ThumbnailFile) == TPictureKind::Gif))
    p.push_back("The thumbnail " + ThumbnailFile + " must be a JPEG, PNG or BMP picture.");

  // Sounds: the used slots first, then the looping sound in the first free one.
  int used = 0, firstFree = -1;
  bool gapReported = false;
  // Only the first gap is reported. With slots 1, 3 and 5 used, one message names slot 3 after the
  // free slot 2, and slot 5 adds nothing.
  for (int i = 0; i < 8; ++i) {
    const TSoundEntry& e = Sounds[static_cast<size_t>(i)];
    if (e.File.empty()) {
      if (firstFree < 0) firstFree = i;
      continue;
    }
    ++used;
    if (firstFree >= 0 && !gapReported) {
      p.push_back("Sound slot " + std::to_string(i + 1) + " comes after the free slot " +
                  std::to_string(firstFree + 1) +
                  "; the sounds end at the first free slot, so fill the slots from the first on.");
      gapReported = true;
    }
    if (qm::ExtractFileName(e.File).size() > 255)
      p.push_back("The file name of sound slot " + std::to_string(i + 1) + " is longer than 255 characters.");
  }
  if (!HeadSound.empty()) {
    // The looping sound takes the first free slot, so when all eight slots are used it has nowhere
    // to go.
    if (used >= 8) p.push_back("Sound slot 9 cannot be stored: a scene has at most eight sounds.");
    if (qm::ExtractFileName(HeadSound).size() > 255)
      p.push_back("The file name of the looping sound is longer than 255 characters.");
  }

  const std::vector<qzscene::TObjectEntry> objects = qzscene::ListObjects(ObjectsText);
  // Messages count objects from 1 and sections from 0, so the third object is section Obj2.
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].FileName.empty())
      p.push_back("Object " + std::to_string(i + 1) + " (section Obj" + std::to_string(i) + ") names no picture.");

  // The named files: there, readable as what they are, and one file to each name.
  const std::vector<TNames::TNamed> named = TNames::NamedFiles(*this);
  std::map<std::string, const TNames::TNamed*> byName;
  for (const TNames::TNamed& n : named) {
    if (!qm::FileExists(n.Path)) {
      // A file that is in the folder but not taken (a link out of it, say) says why.
      std::string why;
      std::error_code ec;
      // symlink_status looks for any entry of that name in the source folder, links included,
      // without following it. The error code keeps a failing look-up from throwing, and only then
      // is ResolvePath asked for a reason.
      if (!FSource.empty() && !IsChosenFromElsewhere(n.Name) &&
          fs::symlink_status(qm::SysFsPath(FSource + qm::ExtractFileName(n.Name)), ec).type() !=
              fs::file_type::not_found)
        ResolvePath(n.Name, &why);
      p.push_back(n.What + ", " + n.Name + (why.empty() ? std::string(", does not exist.") : ": " + why + "."));
      continue;
    }
    const std::string name = qm::ExtractFileName(n.Name);
    for (const char* own : OwnFileNames)
      if (Lower(name) == own) p.push_back(n.What + " is named " + name + ", a name the scene folder keeps for itself.");
    // Names are keyed on the bare file name because a save puts every file into one folder. A
    // second file of the same name passes if it has the same path or identical bytes.
    auto it = byName.find(name);
    if (it == byName.end()) {
      byName[name] = &n;
    } else if (it->second->Path != n.Path && !SameFileBytes(it->second->Path, n.Path)) {
      p.push_back(n.What + " and " + LowerFirst(it->second->What) + " are different files named " + name +
                  "; a scene folder holds only one file of a name.");
    }
    // The background was decoded when the scene was made, and sounds and music are not
    // pictures; the thumbnail and the object pictures are read now.
    if (!n.Picture) continue;
    TBytes bytes;
    try {
      // A read failure is caught so that the remaining files are still checked.
      bytes = ReadFileOrFail(n.Path);
    } catch (const EStudioError&) {
      p.push_back(n.What + ", " + n.Name + ", cannot be read.");
      continue;
    }
    const TPictureKind kind = KindOfBytes(bytes);
    const TPictureKind wanted = KindOfName(n.Name);
    // A thumbnail or background whose name is of no kind, or GIF, was already reported above, so a
    // second message is skipped.
    if (!n.Object && (wanted == TPictureKind::None || wanted == TPictureKind::Gif)) continue;  // said above
    // An object picture may be of any recognised kind whatever its name; other files must hold the
    // kind their name gives, so a thumbnail t.png holding JPEG bytes is reported.
    if (kind == TPictureKind::None || (!n.Object && kind != wanted)) {
      p.push_back(n.What + ", " + n.Name + ", is not " +
                  (n.Object ? std::string("a BMP, JPEG, PNG or GIF picture")
                            : std::string("a ") + KindName(wanted) + " picture") +
                  ".");
      continue;
    }
    int64_t w = 0, h = 0;
    // When the header gives no size, no limit message is added.
    if (PictureSize(bytes, kind, w, h) && BeyondLimits(w, h))
      p.push_back(n.What + ", " + n.Name + ", is " + SizeText(w, h) + " pixels, but " + LimitsText() + ".");
  }

  if (Weather.Kind < 0 || Weather.Kind > 2)
    p.push_back("The weather kind " + std::to_string(Weather.Kind) + " is none of 0 (none), 1 (snow) and 2 (rain).");
  if (Weather.Count < 0 || Weather.Count > 1000)
    p.push_back("The weather has " + std::to_string(Weather.Count) + " particles; a scene may have 0 to 1000.");
  return p;
}

}  // namespace qzstudio
