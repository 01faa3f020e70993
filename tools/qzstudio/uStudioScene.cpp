#include "uStudioScene.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "base/uIniStore.h"
#include "base/uPaths.h"
#include "gfx/uBmp.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "package/uProjectExtractor.h"
#include "project/uFileIO.h"
#include "project/uQZProject.h"
#include "project/uSceneSetup.h"
#include "sys/uSysFiles.h"
#include "uSceneBuilder.h"
#include "uSceneWriter.h"
#include "uStudioObjects.h"
#include "uToolCommon.h"

namespace qzstudio {

namespace {

using qzscene::TBytes;
namespace fs = std::filesystem;

// Files the save writes itself; a named file must not take one of these names.
const char* const OwnFileNames[] = {"scene.ini", "mask.png", "objects.ini", "build.txt"};

[[noreturn]] void Fail(const std::string& Where, const std::string& Why) { throw EStudioError(Where + ": " + Why); }

std::string ErrnoText(int Error) { return std::strerror(Error); }

TBytes ReadFileOrFail(const std::string& Path) {
  qm::TSysFileInfo info;
  std::string reason;
  if (!qm::SysGetFileInfo(Path, true, info, &reason)) {
    if (info.Kind == qm::TSysFileKind::Missing) Fail(Path, "no such file");
    Fail(Path, "cannot read the file (" + reason + ")");
  }
  if (info.Kind == qm::TSysFileKind::Folder) Fail(Path, "a folder, not a file");
  std::FILE* f = std::fopen(Path.c_str(), "rb");
  if (!f) Fail(Path, "cannot read the file (" + ErrnoText(errno) + ")");
  TBytes bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) Fail(Path, "cannot read the file");
  return bytes;
}

// Writes a file of the private folder (not a scene folder: no care for the old content).
void WritePrivateFile(const std::string& Path, const TBytes& Bytes) {
  std::FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) Fail(Path, "cannot write the file (" + ErrnoText(errno) + ")");
  const bool ok = std::fwrite(Bytes.data(), 1, Bytes.size(), f) == Bytes.size();
  if (std::fclose(f) != 0 || !ok) Fail(Path, "cannot write the file");
}

bool SameFileBytes(const std::string& A, const std::string& B) {
  std::error_code ec;
  if (fs::file_size(A, ec) != fs::file_size(B, ec) || ec) return false;
  try {
    return ReadFileOrFail(A) == ReadFileOrFail(B);
  } catch (const EStudioError&) {
    return false;
  }
}

std::string Lower(const std::string& S) { return qm::LowerCaseAscii(S); }

// "The music" -> "the music", for the middle of a sentence.
std::string LowerFirst(std::string S) {
  if (!S.empty() && S[0] >= 'A' && S[0] <= 'Z') S[0] = static_cast<char>(S[0] - 'A' + 'a');
  return S;
}

// ---- pictures ----

enum class TPictureKind { None, Jpeg, Png, Bmp, Gif };

const char* KindName(TPictureKind K) {
  switch (K) {
    case TPictureKind::Jpeg:
      return "JPEG";
    case TPictureKind::Png:
      return "PNG";
    case TPictureKind::Bmp:
      return "BMP";
    case TPictureKind::Gif:
      return "GIF";
    default:
      return "";
  }
}

TPictureKind KindOfName(const std::string& Name) {
  const std::string ext = Lower(qm::ExtractFileExt(Name));
  if (ext == ".jpg" || ext == ".jpeg") return TPictureKind::Jpeg;
  if (ext == ".png") return TPictureKind::Png;
  if (ext == ".bmp") return TPictureKind::Bmp;
  if (ext == ".gif") return TPictureKind::Gif;
  return TPictureKind::None;
}

TPictureKind KindOfBytes(const TBytes& B) {
  auto starts = [&](std::initializer_list<uint8_t> Magic) {
    return B.size() >= Magic.size() && std::equal(Magic.begin(), Magic.end(), B.begin());
  };
  if (starts({0xFF, 0xD8})) return TPictureKind::Jpeg;
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return TPictureKind::Png;
  if (starts({'B', 'M'})) return TPictureKind::Bmp;
  if (starts({'G', 'I', 'F', '8'})) return TPictureKind::Gif;
  return TPictureKind::None;
}

uint32_t Big16(const TBytes& B, size_t At) { return (uint32_t(B[At]) << 8) | B[At + 1]; }
uint32_t Big32(const TBytes& B, size_t At) { return (Big16(B, At) << 16) | Big16(B, At + 2); }
uint32_t Little16(const TBytes& B, size_t At) { return uint32_t(B[At]) | (uint32_t(B[At + 1]) << 8); }
uint32_t Little32(const TBytes& B, size_t At) { return Little16(B, At) | (Little16(B, At + 2) << 16); }

// Walks the segments of a JPEG file. Calls Segment(marker, offset of its length field) for
// each segment with a length; true once the end-of-picture marker is reached. The decoder
// quietly makes up the rest of a picture that stops early, so the walk is what tells.
template <class F>
bool WalkJpeg(const TBytes& B, F Segment) {
  const size_t n = B.size();
  if (n < 4 || B[0] != 0xFF || B[1] != 0xD8) return false;
  size_t i = 2;
  while (i < n) {
    if (B[i] != 0xFF) {
      ++i;  // stray bytes between segments, which decoders skip
      continue;
    }
    while (i < n && B[i] == 0xFF) ++i;
    if (i >= n) return false;
    const uint8_t m = B[i++];
    if (m == 0xD9) return true;
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
    if (i + 2 > n) return false;
    const size_t len = Big16(B, i);
    if (len < 2 || i + len > n) return false;
    if (!Segment(m, i)) return false;
    i += len;
    if (m == 0xDA) {
      // Entropy-coded data runs to the next marker that is neither a stuffed byte nor a restart.
      while (i + 1 < n &&
             !(B[i] == 0xFF && B[i + 1] != 0x00 && B[i + 1] != 0xFF && !(B[i + 1] >= 0xD0 && B[i + 1] <= 0xD7)))
        ++i;
      if (i + 1 >= n) return false;
    }
  }
  return false;
}

bool JpegComplete(const TBytes& B) {
  return WalkJpeg(B, [](uint8_t, size_t) { return true; });
}

// The size a picture file states in its header; false when it cannot be told.
bool PictureSize(const TBytes& B, TPictureKind Kind, int64_t& W, int64_t& H) {
  switch (Kind) {
    case TPictureKind::Png:
      if (B.size() < 24) return false;
      W = Big32(B, 16);
      H = Big32(B, 20);
      return true;
    case TPictureKind::Gif:
      if (B.size() < 10) return false;
      W = Little16(B, 6);
      H = Little16(B, 8);
      return true;
    case TPictureKind::Bmp: {
      if (B.size() < 26) return false;
      const uint32_t header = Little32(B, 14);
      if (header == 12) {
        W = Little16(B, 18);
        H = Little16(B, 20);
      } else {
        W = static_cast<int32_t>(Little32(B, 18));
        H = std::abs(static_cast<int64_t>(static_cast<int32_t>(Little32(B, 22))));
      }
      return true;
    }
    case TPictureKind::Jpeg: {
      bool found = false;
      WalkJpeg(B, [&](uint8_t M, size_t At) {
        const bool frame = M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC;
        if (frame && At + 7 <= B.size()) {
          H = Big16(B, At + 3);
          W = Big16(B, At + 5);
          found = true;
          return false;
        }
        return true;
      });
      return found;
    }
    default:
      return false;
  }
}

bool BeyondLimits(int64_t W, int64_t H) {
  return W > qm::MaxPictureSide || H > qm::MaxPictureSide || W * H > qm::MaxPicturePixels;
}

std::string LimitsText() {
  return "pictures may have at most " + std::to_string(qm::MaxPictureSide) + " pixels a side and " +
         std::to_string(qm::MaxPicturePixels) + " pixels in all";
}

// A scene picture (JPEG, PNG or BMP, told apart by the extension as the builder does), with
// the spare byte of every pixel 0 as the player's decoded pictures have it.
// Orientation, when given, gets the orientation a JPEG's Exif block records (1 otherwise).
void LoadScenePicture(const std::string& Path, qm::TBitmap32& Out, int* Orientation = nullptr) {
  const TPictureKind kind = KindOfName(Path);
  if (kind != TPictureKind::Jpeg && kind != TPictureKind::Png && kind != TPictureKind::Bmp)
    Fail(Path, "pictures must be JPEG, PNG or BMP");
  const TBytes bytes = ReadFileOrFail(Path);
  if (KindOfBytes(bytes) != kind) Fail(Path, std::string("not a ") + KindName(kind) + " picture");
  if (kind == TPictureKind::Jpeg && !JpegComplete(bytes)) {
    // A picture cut short in its header is the decoder's to explain.
    int64_t w = 0, h = 0;
    if (PictureSize(bytes, kind, w, h)) Fail(Path, "the JPEG picture is cut short");
  }
  qm::TBitmap32 pic;
  try {
    if (kind == TPictureKind::Jpeg) {
      qm::DecodeJpeg(bytes.data(), bytes.size(), pic);
      if (Orientation) *Orientation = qm::JpegOrientation(bytes.data(), bytes.size());
    }
    else if (kind == TPictureKind::Png)
      qm::LoadPng(Path, pic);
    else
      qm::DecodeBmp(bytes.data(), bytes.size(), pic);
  } catch (const std::exception& e) {
    Fail(Path, e.what());
  }
  if (pic.Empty()) Fail(Path, "the picture is empty");
  uint32_t* p = pic.Bits();
  const size_t n = static_cast<size_t>(pic.Width()) * static_cast<size_t>(pic.Height());
  for (size_t i = 0; i < n; ++i) p[i] &= 0x00FFFFFFu;
  Out = std::move(pic);
}

// Every pixel to its area colour; returns how many were in none of the five colours.
int64_t NormalizeMask(qm::TBitmap32& Mask) {
  int64_t other = 0;
  for (int32_t y = 0; y < Mask.Height(); ++y) {
    uint32_t* row = Mask.ScanLine(y);
    for (int32_t x = 0; x < Mask.Width(); ++x) {
      const uint32_t rgb = row[x] & 0x00FFFFFFu;
      const int area = qm::AreaOfColor(rgb);
      if (area == 0 && rgb != qm::AreaColors[0]) ++other;
      row[x] = qm::ColorOfArea(area);
    }
  }
  return other;
}

std::string SizeText(int64_t W, int64_t H) { return std::to_string(W) + "x" + std::to_string(H); }

std::string AbsoluteFolder(const std::string& Folder) {
  std::string s = fs::absolute(fs::path(Folder)).lexically_normal().string();
  // A root keeps its separator: "/", or "C:\" on Windows.
  const size_t root = std::max<size_t>(1, fs::path(s).root_path().string().size());
  while (s.size() > root && (s.back() == '/' || s.back() == fs::path::preferred_separator)) s.pop_back();
  return s;
}

// A name the editor made absolute: a file chosen from elsewhere. Names stored in scenes may
// carry a Windows folder of the machine the scene was made on (C:\Scenes\boat.bmp); where
// such a name is absolute (on Windows) it counts only when the file is there.
bool IsChosenFromElsewhere(const std::string& Name) {
  return !Name.empty() && (Name[0] == '/' || (fs::path(Name).is_absolute() && qm::FileExists(Name)));
}

// Text lines of a project keep CR LF; the editor's keep LF.
std::string ToEditorLines(const std::string& S) {
  std::string r;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '\r') {
      r += '\n';
      if (i + 1 < S.size() && S[i + 1] == '\n') ++i;
    } else {
      r += S[i];
    }
  }
  return r;
}

std::string ToProjectLines(const std::string& S) {
  std::string r;
  for (char c : S) {
    if (c == '\n')
      r += "\r\n";
    else if (c != '\r')
      r += c;
  }
  return r;
}

std::string EscapeLines(const std::string& S) {
  std::string r;
  for (char c : S) {
    if (c == '\n')
      r += "\\n";
    else if (c != '\r')
      r += c;
  }
  return r;
}

// A value that one INI line gives back exactly.
bool FitsOneIniLine(const std::string& S) {
  return S.find_first_of("\r\n") == std::string::npos && qm::TrimIni(S).size() == S.size();
}

bool HasLineBreak(const std::string& S) { return S.find_first_of("\r\n") != std::string::npos; }

std::string WeatherKindName(int32_t Kind) {
  switch (Kind) {
    case 0:
      return "none";
    case 1:
      return "snow";
    case 2:
      return "rain";
    default:
      return std::to_string(Kind);
  }
}

// The private folder of an unpacked scene; removed with the last scene that refers to it.
struct TUnpackedFolder {
  std::string Path;  // with its trailing separator
  ~TUnpackedFolder() {
    qm::RemoveSceneFolder(Path + "in/");
    qm::RemoveSceneFolder(Path);
  }
};

// name.ext -> name-N.ext
std::string NumberedName(const std::string& Name, int N) {
  const std::string ext = qm::ExtractFileExt(Name);
  return Name.substr(0, Name.size() - ext.size()) + "-" + std::to_string(N) + ext;
}

}  // namespace

// The steps of loading and saving; a nested type so that they reach the scene's own fields.
struct TStudioScene::TState {
  // A named file of the scene: what it is for (for messages), its name and where it lies.
  struct TNamed {
    std::string What;
    std::string Name;
    std::string Path;
    bool Picture = false;  // a picture to check now: the thumbnail or an object's
    bool Object = false;
  };

  static std::vector<TNamed> NamedFiles(const TStudioScene& S) {
    std::vector<TNamed> r;
    auto add = [&](std::string What, const std::string& Name, bool Picture = false, bool Object = false) {
      if (!Name.empty()) r.push_back({std::move(What), Name, S.ResolvePath(Name), Picture, Object});
    };
    add("The background", S.BackgroundFile);
    add("The thumbnail", S.ThumbnailFile, true);
    for (size_t i = 0; i < S.Sounds.size(); ++i) add("Sound slot " + std::to_string(i + 1), S.Sounds[i].File);
    add("The looping sound", S.HeadSound);
    add("The music", S.MusicFile);
    const std::vector<qzscene::TObjectEntry> objects = qzscene::ListObjects(S.ObjectsText);
    for (size_t i = 0; i < objects.size(); ++i)
      add("The picture of object " + std::to_string(i + 1), objects[i].FileName, true, true);
    return r;
  }

  // ---- opening ----

  static void OpenFolder(TStudioScene& S, const std::string& Dir, const std::string& Origin) {
    const std::string folder = AbsoluteFolder(Dir);
    const std::string src = folder + "/";
    const std::string iniPath = src + "scene.ini";
    if (!qm::FileExists(iniPath)) {
      if (qm::DirectoryExists(folder)) Fail(folder, "the folder holds no scene.ini");
      Fail(folder, "no such folder");
    }
    const TBytes iniBytes = ReadFileOrFail(iniPath);
    const std::string iniText(iniBytes.begin(), iniBytes.end());
    const qzscene::TSceneIni ini = qzscene::ReadSceneIni(iniText);
    S.FFolder = folder;
    S.FSource = src;
    S.FOrigin = Origin;

    // Every file the folder's scene names lies in the folder: a name that leads out of it
    // (an absolute one included, which the editor would take as a file chosen from elsewhere)
    // is kept by its file-name part, so that a save never copies a file from elsewhere.
    auto own = [&](const std::string& Name) {
      if (Name.empty()) return Name;
      std::string why;
      const std::string inside = qzscene::NameInSceneFolder(src, Name, why);
      return inside.empty() ? qm::ExtractFileName(Name) : inside;
    };
    // A file the opening itself reads: there, or the open fails naming the key.
    auto needed = [&](const std::string& Key, const std::string& Name) {
      std::string why;
      const std::string path = S.ResolvePath(own(Name), &why);
      if (path.empty()) Fail(iniPath, Key + "=" + Name + ": " + why);
      return path;
    };

    if (ini.Background.empty()) Fail(iniPath, "[Scene] names no Background");
    LoadScenePicture(needed("[Scene] Background", ini.Background), S.Picture);
    S.BackgroundFile = own(ini.Background);
    S.ThumbnailFile = own(ini.Thumbnail);

    if (ini.Mask.empty()) {
      S.Mask.SetSize(S.Picture.Width(), S.Picture.Height());
      S.Mask.Clear(qm::AreaColors[0]);
    } else {
      const std::string maskPath = needed("[Scene] Mask", ini.Mask);
      if (KindOfName(ini.Mask) != TPictureKind::Png) Fail(maskPath, "the mask must be a PNG picture");
      if (KindOfBytes(ReadFileOrFail(maskPath)) != TPictureKind::Png) Fail(maskPath, "not a PNG picture");
      try {
        qm::LoadPng(maskPath, S.Mask);
      } catch (const std::exception& e) {
        Fail(maskPath, e.what());
      }
      if (S.Mask.Width() != S.Picture.Width() || S.Mask.Height() != S.Picture.Height())
        Fail(maskPath, "the mask is " + SizeText(S.Mask.Width(), S.Mask.Height()) + " but the picture is " +
                           SizeText(S.Picture.Width(), S.Picture.Height()));
      if (const int64_t other = NormalizeMask(S.Mask))
        S.Notes.push_back(other == 1 ? "1 pixel of the mask " + ini.Mask +
                                           " was in no area colour; it is now no water, as the player takes it."
                                     : std::to_string(other) + " pixels of the mask " + ini.Mask +
                                           " were in no area colour; they are now no water, as the player takes them.");
    }

    S.AreaCount = static_cast<int32_t>(ini.Areas.size());
    for (size_t a = 0; a < ini.Areas.size(); ++a) S.Areas[a] = ini.Areas[a];
    S.Weather = ini.Weather;
    try {
      S.Weather.Kind = qzscene::ParseWeatherKind(ini.WeatherKind);
    } catch (const std::exception& e) {
      Fail(iniPath, e.what());
    }

    for (size_t i = 0; i < ini.Slots.size(); ++i) {
      const qzscene::TSceneSlot& slot = ini.Slots[i];
      S.Sounds[i] = TSoundEntry{own(slot.File), slot.PlayMode, slot.MinSeconds, slot.MaxSeconds};
    }
    // The builder stops at the first slot without a file; say what it leaves out.
    const qm::TIniStore store(iniText);
    for (const std::string& section : store.ReadSections()) {
      if (section.size() < 6 || !qm::SameTextAscii(section.substr(0, 5), "Sound")) continue;
      const auto n = qm::ParseIniInteger(section.substr(5));
      if (!n || *n < 0 || std::to_string(*n) != section.substr(5)) continue;
      if (*n < static_cast<int32_t>(ini.Slots.size()) || store.ReadString(section, "File", "").empty()) continue;
      S.Notes.push_back("[" + section + "] is left out: the sounds end at the first slot without a file" +
                        std::string(*n >= 8 ? ", and a scene has at most eight" : "") + ".");
    }
    S.HeadSound = own(ini.SoundFile);
    S.MusicFile = own(ini.Music);

    if (!ini.ObjectsFile.empty()) {
      const TBytes b = ReadFileOrFail(needed("[Objects] File", ini.ObjectsFile));
      S.ObjectsText.assign(b.begin(), b.end());
      TStudioObjects list;
      list.SetText(S.ObjectsText);
      bool changed = false;
      for (int32_t i = 0; i < list.Count(); ++i) {
        std::string& name = list.Item(i).FileName;
        if (!IsChosenFromElsewhere(name)) continue;
        name = own(name);
        changed = true;
      }
      if (changed) {
        list.Touch();
        S.ObjectsText = list.Text();
      }
    }
    if (!ini.BuildFile.empty()) {
      const TBytes b = ReadFileOrFail(needed("[Build] File", ini.BuildFile));
      S.BuildText.assign(b.begin(), b.end());
    } else {
      S.BuildText = ini.BuildText;
    }
    S.Title = ini.Title;
    S.Description = qzscene::UnescapeLines(ini.Description, "\n");
  }

  // The two picture blocks of a project file, as stored; the loader has checked the file.
  static void ReadPictureBlocks(const std::string& File, TBytes& Thumbnail, TBytes& Background) {
    qm::TMyStream s(File);
    std::string tag;
    s.ReadTag(8, tag);
    s.ReadString();
    s.ReadString();
    s.ReadToStream(Thumbnail, s.ReadInteger());
    const int32_t areas = s.ReadInteger();
    qm::TWaveParam w;
    for (int32_t k = 0; k < areas; ++k) s.ReadBlock(&w, sizeof(w));
    const int64_t maskBytes = int64_t(s.ReadInteger()) * 4;
    if (maskBytes < 0 || maskBytes > s.Remaining()) throw qm::EInOutError("mask runs past the end of the file");
    TBytes skip;
    s.ReadToStream(skip, static_cast<int32_t>(maskBytes));
    s.ReadToStream(Background, s.ReadInteger());
  }

  // Reads a project file raw: the fields as stored, nothing the player adds when it loads.
  // Display names the file in messages; the pictures are written into Private.
  static void ReadProject(TStudioScene& S, const std::string& File, const std::string& Display,
                          const std::string& Private) {
    qm::TFileLoader loader;
    TBytes thumbnail, background;
    try {
      loader.ReadFromFile(File);
      ReadPictureBlocks(File, thumbnail, background);
      loader.GetBackground(S.Picture);
      loader.GetMask(S.Mask);
    } catch (const std::exception& e) {
      Fail(Display, e.what());
    }
    if (S.Mask.Width() != S.Picture.Width() || S.Mask.Height() != S.Picture.Height())
      Fail(Display, "the mask is " + SizeText(S.Mask.Width(), S.Mask.Height()) + " but the picture is " +
                        SizeText(S.Picture.Width(), S.Picture.Height()));

    S.AreaCount = loader.AreaCount();
    loader.GetWaveParams(S.Areas);
    loader.GetWeatherParam(S.Weather);
    S.Title = loader.Title;
    S.Description = ToEditorLines(loader.Description);
    std::array<qm::TSoundSlot, 8> slots;
    loader.GetSounds(slots);
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i].NameLength > 0)
        S.Sounds[i] = TSoundEntry{slots[i].FileName(), slots[i].PlayMode, slots[i].MinSeconds, slots[i].MaxSeconds};
    if (!loader.SoundFile.empty() && qm::UpperCaseAscii(loader.SoundFile) != "<NO SOUND>")
      S.HeadSound = loader.SoundFile;
    S.ObjectsText = loader.ObjectsText;
    S.BuildText = loader.BuildText;

    S.BackgroundFile = Private + "background.jpg";
    WritePrivateFile(S.BackgroundFile, background);
    // A thumbnail the builder would make again from the picture needs no file of its own.
    if (thumbnail != qzscene::MakeThumbnailJpeg(S.Picture)) {
      qm::TBitmap32 t;
      try {
        qm::DecodeJpeg(thumbnail.data(), thumbnail.size(), t);
        S.ThumbnailFile = Private + "thumbnail.jpg";
        WritePrivateFile(S.ThumbnailFile, thumbnail);
      } catch (const std::exception& e) {
        S.Notes.push_back(std::string("The stored thumbnail cannot be read (") + e.what() +
                          "); a new one will be made from the picture.");
      }
    }
  }

  static std::shared_ptr<TUnpackedFolder> MakePrivate(const std::string& Display) {
    auto folder = std::make_shared<TUnpackedFolder>();
    try {
      folder->Path = qzscene::MakePrivateTempFolder();
    } catch (const std::exception& e) {
      Fail(Display, e.what());
    }
    return folder;
  }

  static void OpenProject(TStudioScene& S, const std::string& Path) {
    auto folder = MakePrivate(Path);
    S.FUnpacked = folder;
    ReadProject(S, Path, Path, folder->Path);
    // Sounds and object pictures of a lone project file lie beside it, if anywhere.
    S.FSource = qm::IncludeTrailingSeparator(fs::absolute(fs::path(Path)).parent_path().string());
    S.FOrigin = Path;
  }

  // One file of an unpacked scene: the resource the player would look for and the scene's
  // reference to it.
  struct TRole {
    std::string Expected;  // the header name the player looks for
    std::string Stored;    // the name the scene stores
    std::string What;      // for notes
    std::string* Ref;      // the scene's field naming it, or null for an object picture
    int Object = -1;       // the object's list position
  };

  static void OpenProgram(TStudioScene& S, const std::string& Path) {
    std::vector<qzscene::TPackageEntry> entries;
    std::string headerText, error;
    if (!qzscene::ReadPackageDirectory(Path, entries, headerText, error)) {
      int32_t offset = 0, count = 0;
      // A package that is there but cannot be what it says: its own reason, path first.
      if (qm::FindPackage(Path, offset, count)) throw EStudioError(error);
      Fail(Path, "no scene is attached to this program");
    }
    if (entries.size() < 2) Fail(Path, "the attached scene holds no project");
    auto folder = MakePrivate(Path);
    S.FUnpacked = folder;
    const std::string dir = folder->Path;
    const std::string in = dir + "in/";
    std::string reason;
    if (!qm::SysMakeFolder(in, true, &reason)) Fail(dir, "cannot make a folder (" + reason + ")");

    qm::ExtractPackage(Path, {"", in + "project.qzp"});
    if (!qm::FileExists(in + "project.qzp")) Fail(Path, "the attached scene holds no project");
    ReadProject(S, in + "project.qzp", Path, dir);
    qm::DeleteFileAt(in + "project.qzp");

    // The resources by header name; of two with one name the later is the one extracted.
    std::map<std::string, size_t> byName;
    for (size_t i = 2; i < entries.size(); ++i)
      if (qm::IsBareFileName(entries[i].Name)) byName[entries[i].Name] = i;

    std::vector<TRole> roles;
    int firstFree = 8;
    for (int i = 0; i < 8; ++i) {
      TSoundEntry& e = S.Sounds[static_cast<size_t>(i)];
      if (e.File.empty()) {
        firstFree = std::min(firstFree, i);
        continue;
      }
      roles.push_back({"sound" + std::to_string(i) + qm::ExtractFileExt(e.File), e.File,
                       "sound slot " + std::to_string(i + 1), &e.File});
    }
    if (!S.HeadSound.empty() && firstFree < 8)
      roles.push_back({"sound" + std::to_string(firstFree) + qm::ExtractFileExt(S.HeadSound), S.HeadSound,
                       "the looping sound", &S.HeadSound});
    const std::vector<qzscene::TObjectEntry> objects = qzscene::ListObjects(S.ObjectsText);
    for (size_t i = 0; i < objects.size(); ++i)
      if (!objects[i].FileName.empty())
        roles.push_back({"obj" + std::to_string(i) + qm::ExtractFileExt(objects[i].FileName), objects[i].FileName,
                         "object " + std::to_string(i + 1), nullptr, static_cast<int>(i)});
    const qm::TIniStore header(headerText);
    if (header.ReadBool("Header", "Music", false)) {
      S.MusicFile = header.ReadString("Header", "MusicFile", "");
      const std::string expected = "music" + qm::ExtractFileExt(S.MusicFile);
      if (S.MusicFile.empty()) S.MusicFile = expected;
      roles.push_back({expected, S.MusicFile, "the music", &S.MusicFile});
    }

    std::vector<std::string> dest(entries.size());
    std::vector<long> resource(roles.size(), -1);
    for (size_t k = 0; k < roles.size(); ++k) {
      auto it = byName.find(roles[k].Expected);
      if (it == byName.end()) continue;
      resource[k] = static_cast<long>(it->second);
      dest[it->second] = in + std::to_string(it->second);
    }
    qm::ExtractPackage(Path, dest);

    // Each file goes back under the name the scene stores. Two different files that want
    // one name: the later one gets "-2" (or the next free number) before its extension, and
    // the scene's reference follows. Equal files share one.
    std::map<std::string, std::string> taken;  // lower-case name -> the name as written
    for (const char* own : OwnFileNames) taken[own] = "";
    taken["background.jpg"] = "";
    taken["thumbnail.jpg"] = "";
    std::map<int, std::string> objectRenames;
    for (size_t k = 0; k < roles.size(); ++k) {
      const TRole& role = roles[k];
      const std::string from = resource[k] >= 0 ? dest[static_cast<size_t>(resource[k])] : std::string();
      if (from.empty() || !qm::FileExists(from)) {
        S.Notes.push_back("The attached scene holds no " + role.Expected + " for " + role.What + " (" + role.Stored +
                          ").");
        continue;
      }
      std::string wanted = qm::ExtractFileName(role.Stored);
      if (!qm::IsBareFileName(wanted)) wanted = role.Expected;
      std::string name = wanted;
      for (int n = 2;; ++n) {
        auto it = taken.find(Lower(name));
        if (it == taken.end()) {
          if (!qm::SysRenameFile(from, dir + name, &reason)) Fail(dir + name, "cannot write the file (" + reason + ")");
          taken[Lower(name)] = name;
          break;
        }
        if (!it->second.empty() && SameFileBytes(dir + it->second, from)) {
          qm::DeleteFileAt(from);
          name = it->second;
          break;
        }
        name = NumberedName(wanted, n);
      }
      if (name == qm::ExtractFileName(role.Stored)) continue;
      if (name != wanted)
        S.Notes.push_back("Two different files of the attached scene are named " + wanted + "; the one of " +
                          role.What + " is now " + name + ".");
      if (role.Ref)
        *role.Ref = name;
      else
        objectRenames[role.Object] = name;
    }
    qm::SysRemoveEmptyFolder(in);

    if (!objectRenames.empty()) {
      TStudioObjects list;
      list.SetText(S.ObjectsText);
      for (const auto& [index, name] : objectRenames) {
        if (index >= list.Count()) continue;
        list.Item(index).FileName = name;
      }
      list.Touch();
      S.ObjectsText = list.Text();
    }
    S.FSource = dir;
    S.FOrigin = Path;
  }

  static void Open(TStudioScene& S, const std::string& Path) {
    qm::TSysFileInfo info;
    if (Path.empty() || !qm::SysGetFileInfo(Path, true, info)) Fail(Path, "no such file or folder");
    if (info.Kind == qm::TSysFileKind::Folder) {
      OpenFolder(S, Path, Path);
      return;
    }
    if (Lower(qm::ExtractFileName(Path)) == "scene.ini") {
      OpenFolder(S, fs::absolute(fs::path(Path)).parent_path().string(), Path);
      return;
    }
    char tag[8] = {};
    bool project = false;
    if (std::FILE* f = std::fopen(Path.c_str(), "rb")) {
      project = std::fread(tag, 1, 8, f) == 8 && std::memcmp(tag, qm::ProjectFileTag, 8) == 0;
      std::fclose(f);
    }
    int32_t offset = 0, count = 0;
    if (project)
      OpenProject(S, Path);
    else if (qm::FindPackage(Path, offset, count))
      OpenProgram(S, Path);
    else if (Lower(qm::ExtractFileExt(Path)) == ".qzp")
      OpenProject(S, Path);
    else
      Fail(Path, "no scene is attached to this program");
  }

  // ---- saving ----

  // One file of a save: its bytes, a file to copy, or the mask picture.
  struct TWrite {
    std::string Name;
    TBytes Bytes;
    std::string Source;
    bool Mask = false;
    const qm::TBitmap32* Png = nullptr;  // a picture to write as PNG
    std::string Temp;

    static TWrite Text(const std::string& Name, const std::string& Content) {
      TWrite w;
      w.Name = Name;
      w.Bytes.assign(Content.begin(), Content.end());
      return w;
    }
    static TWrite Copy(const std::string& Name, const std::string& Source) {
      TWrite w;
      w.Name = Name;
      w.Source = Source;
      return w;
    }
    static TWrite Data(const std::string& Name, TBytes Content) {
      TWrite w;
      w.Name = Name;
      w.Bytes = std::move(Content);
      return w;
    }
    static TWrite PngPicture(const std::string& Name, const qm::TBitmap32& Picture) {
      TWrite w;
      w.Name = Name;
      w.Png = &Picture;
      return w;
    }
    static TWrite MaskPicture() {
      TWrite w;
      w.Name = "mask.png";
      w.Mask = true;
      return w;
    }
  };

  static std::string SceneIniText(const TStudioScene& S, bool HasMask, bool BuildInFile) {
    auto part = [](const std::string& Name) { return qm::ExtractFileName(Name); };
    std::string t;
    t += "[Scene]\n";
    t += "Title=" + S.Title + "\n";
    t += "Description=" + EscapeLines(S.Description) + "\n";
    t += "Background=" + part(S.BackgroundFile) + "\n";
    t += "Thumbnail=" + part(S.ThumbnailFile) + "\n";
    if (HasMask) t += "Mask=mask.png\n";
    t += "SoundFile=" + part(S.HeadSound) + "\n";
    t += "Music=" + part(S.MusicFile) + "\n";
    for (int32_t a = 0; a < std::clamp(S.AreaCount, 0, 4); ++a) {
      const qm::TWaveParam& w = S.Areas[static_cast<size_t>(a)];
      t += "\n[Area" + std::to_string(a + 1) + "]\n";
      t += "Amplitude=" + std::to_string(w.Amplitude) + "\n";
      t += "WaveCount=" + std::to_string(w.WaveCount) + "\n";
      t += "PhaseSpeed=" + std::to_string(w.PhaseSpeed) + "\n";
      t += "Direction=" + std::to_string(w.Direction) + "\n";
      t += "HorzWave=" + std::to_string(w.HorzWave) + "\n";
      t += "VertWave=" + std::to_string(w.VertWave) + "\n";
      t += "Perspective=" + std::to_string(w.Perspective) + "\n";
      t += "WaveAngle=" + std::to_string(w.WaveAngle) + "\n";
      t += "JitterRange=" + std::to_string(w.JitterRange) + "\n";
      t += "Mirror=" + std::to_string(w.Mirror) + "\n";
    }
    const qm::TWeatherParam& we = S.Weather;
    t += "\n[Weather]\n";
    t += "Kind=" + WeatherKindName(we.Kind) + "\n";
    t += "Count=" + std::to_string(we.Count) + "\n";
    t += "SpeedIndex=" + std::to_string(we.SpeedIndex) + "\n";
    t += "Angle=" + std::to_string(we.Angle) + "\n";
    t += "Length=" + std::to_string(we.Length) + "\n";
    t += "Opacity=" + std::to_string(we.Opacity) + "\n";
    for (size_t i = 0; i < S.Sounds.size() && !S.Sounds[i].File.empty(); ++i) {
      const TSoundEntry& e = S.Sounds[i];
      t += "\n[Sound" + std::to_string(i) + "]\n";
      t += "File=" + part(e.File) + "\n";
      t += "PlayMode=" + std::to_string(e.PlayMode) + "\n";
      t += "MinSeconds=" + std::to_string(e.MinSeconds) + "\n";
      t += "MaxSeconds=" + std::to_string(e.MaxSeconds) + "\n";
    }
    if (!S.ObjectsText.empty()) t += "\n[Objects]\nFile=objects.ini\n";
    t += "\n[Build]\n";
    t += BuildInFile ? std::string("File=build.txt\n") : "Text=" + S.BuildText + "\n";
    return t;
  }

  // Object pictures chosen from elsewhere are copied into the scene folder, where the builder
  // looks for them under their file-name part; the saved text names them so.
  static std::string RelativeObjectNames(const std::string& Text) {
    TStudioObjects list;
    list.SetText(Text);
    bool changed = false;
    for (int32_t i = 0; i < list.Count(); ++i) {
      std::string& name = list.Item(i).FileName;
      if (IsChosenFromElsewhere(name)) {
        name = qm::ExtractFileName(name);
        changed = true;
      }
    }
    if (!changed) return Text;
    list.Touch();
    return list.Text();
  }

  static void RemoveTemporaries(std::vector<TWrite>& Plan) {
    for (TWrite& w : Plan)
      if (!w.Temp.empty()) {
        qm::SysDeleteFile(w.Temp);
        w.Temp.clear();
      }
  }

  // Creates a fresh temporary file in Dir; the caller writes it.
  static std::FILE* CreateTemporary(const std::string& Dir, std::string& Temp) {
    static unsigned counter = 0;
    for (int tries = 0; tries < 100; ++tries) {
      Temp = Dir + ".qzstudio-" + std::to_string(qm::SysProcessId()) + "-" + std::to_string(counter++) + ".tmp";
      if (std::FILE* f = qm::SysCreateNewFile(Temp)) return f;
      if (errno != EEXIST) break;
    }
    const int error = errno;
    Temp.clear();
    errno = error;
    return nullptr;
  }

  static void WriteTemporary(const std::string& Dir, const qm::TBitmap32& Mask, TWrite& W) {
    const std::string dest = Dir + W.Name;
    std::FILE* f = CreateTemporary(Dir, W.Temp);
    if (!f) Fail(dest, "cannot write the file (" + ErrnoText(errno) + ")");
    if (W.Mask || W.Png) {
      std::fclose(f);
      try {
        qm::SavePng(W.Png ? *W.Png : Mask, W.Temp, false);
      } catch (const std::exception& e) {
        Fail(dest, e.what());
      }
      return;
    }
    const TBytes bytes = W.Source.empty() ? TBytes() : ReadFileOrFail(W.Source);
    const TBytes& data = W.Source.empty() ? W.Bytes : bytes;
    errno = 0;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // On disk before it replaces the old file, so that a crash leaves one or the other.
    ok = qm::SysSyncFile(f) && ok;
    const int error = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) Fail(dest, "cannot write the file (" + ErrnoText(error != 0 ? error : errno) + ")");
  }

  static void Save(TStudioScene& S, const std::string& Folder) {
    const std::vector<std::string> problems = S.Problems();
    if (!problems.empty()) throw EStudioError(problems.front());
    const std::string folder = AbsoluteFolder(Folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!qm::DirectoryExists(folder)) Fail(folder, "cannot create the folder (" + ec.message() + ")");
    const std::string dir = folder + "/";

    bool hasMask = false;
    for (int32_t y = 0; y < S.Mask.Height() && !hasMask; ++y) {
      const uint32_t* row = S.Mask.ScanLine(y);
      for (int32_t x = 0; x < S.Mask.Width(); ++x)
        if (row[x] != qm::AreaColors[0]) {
          hasMask = true;
          break;
        }
    }
    const bool buildInFile = !FitsOneIniLine(S.BuildText);
    const std::vector<TNamed> named = NamedFiles(S);

    std::vector<TWrite> plan;
    const std::string objectsText = RelativeObjectNames(S.ObjectsText);
    if (!objectsText.empty()) plan.push_back(TWrite::Text("objects.ini", objectsText));
    if (buildInFile) plan.push_back(TWrite::Text("build.txt", S.BuildText));
    if (hasMask) plan.push_back(TWrite::MaskPicture());
    // A turned picture is written as it now stands, beside (never over) the file it came from:
    // a photograph again as JPEG, any other picture as PNG, so that nothing is lost twice.
    std::string turnedName;
    if (S.PictureTurned) {
      const std::string file = qm::ExtractFileName(S.BackgroundFile);
      std::string stem = file.substr(0, file.size() - qm::ExtractFileExt(file).size());
      const std::string mark = "-upright";
      if (stem.size() < mark.size() || stem.compare(stem.size() - mark.size(), mark.size(), mark) != 0) stem += mark;
      if (KindOfName(S.BackgroundFile) == TPictureKind::Jpeg) {
        turnedName = stem + ".jpg";
        std::vector<uint8_t> jpeg;
        try {
          jpeg = qm::EncodeJpeg(S.Picture, 95);
        } catch (const std::exception& e) {
          Fail(dir + turnedName, e.what());
        }
        plan.push_back(TWrite::Data(turnedName, TBytes(jpeg.begin(), jpeg.end())));
      } else {
        turnedName = stem + ".png";
        plan.push_back(TWrite::PngPicture(turnedName, S.Picture));
      }
    }
    for (const TNamed& n : named) {
      if (!turnedName.empty() && n.What == "The background") continue;
      const std::string name = qm::ExtractFileName(n.Name);
      if (std::any_of(plan.begin(), plan.end(), [&](const TWrite& w) { return w.Name == name; })) continue;
      std::error_code same;
      if (fs::equivalent(n.Path, dir + name, same)) continue;
      plan.push_back(TWrite::Copy(name, n.Path));
    }
    const std::string background = S.BackgroundFile;
    if (!turnedName.empty()) S.BackgroundFile = turnedName;
    const std::string ini = SceneIniText(S, hasMask, buildInFile);
    S.BackgroundFile = background;
    plan.push_back(TWrite::Text("scene.ini", ini));

    for (const TWrite& w : plan)
      if (qm::DirectoryExists(dir + w.Name)) Fail(dir + w.Name, "a folder of that name is in the way");
    try {
      for (TWrite& w : plan) WriteTemporary(dir, S.Mask, w);
      // scene.ini comes last: until it is replaced the folder still reads as the old scene.
      for (TWrite& w : plan) {
        std::string reason;
        if (!qm::SysRenameFile(w.Temp, dir + w.Name, &reason))
          Fail(dir + w.Name, "cannot replace the file (" + reason + ")");
        w.Temp.clear();
      }
    } catch (...) {
      RemoveTemporaries(plan);
      throw;
    }

    auto part = [](std::string& Name) {
      if (!Name.empty()) Name = qm::ExtractFileName(Name);
    };
    if (!turnedName.empty()) S.BackgroundFile = turnedName;
    S.PictureTurned = false;
    part(S.BackgroundFile);
    part(S.ThumbnailFile);
    for (TSoundEntry& e : S.Sounds) part(e.File);
    part(S.HeadSound);
    part(S.MusicFile);
    S.ObjectsText = objectsText;
    S.FFolder = folder;
    S.FSource = dir;
    S.Modified = false;
  }
};

TStudioScene::TStudioScene() = default;
TStudioScene::~TStudioScene() = default;
TStudioScene::TStudioScene(TStudioScene&&) noexcept = default;
TStudioScene& TStudioScene::operator=(TStudioScene&&) noexcept = default;

void TStudioScene::NewFromPicture(const std::string& PictureFile) {
  TStudioScene fresh;
  int orientation = 1;
  LoadScenePicture(PictureFile, fresh.Picture, &orientation);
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

void TStudioScene::Open(const std::string& Path) {
  TStudioScene fresh;
  TState::Open(fresh, Path);
  *this = std::move(fresh);
}

void TStudioScene::Save() {
  if (FFolder.empty()) throw EStudioError("The scene has no folder yet; choose one with Save As.");
  TState::Save(*this, FFolder);
}

void TStudioScene::SaveAs(const std::string& Folder) { TState::Save(*this, Folder); }

std::string TStudioScene::ResolvePath(const std::string& Name, std::string* Why) const {
  if (Name.empty()) return std::string();
  if (IsChosenFromElsewhere(Name)) return Name;
  if (FSource.empty()) return std::string();
  std::string why;
  const std::string inside = qzscene::NameInSceneFolder(FSource, Name, why);
  if (Why) *Why = why;
  return inside.empty() ? std::string() : FSource + inside;
}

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
    if (used >= 8) p.push_back("Sound slot 9 cannot be stored: a scene has at most eight sounds.");
    if (qm::ExtractFileName(HeadSound).size() > 255)
      p.push_back("The file name of the looping sound is longer than 255 characters.");
  }

  const std::vector<qzscene::TObjectEntry> objects = qzscene::ListObjects(ObjectsText);
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].FileName.empty())
      p.push_back("Object " + std::to_string(i + 1) + " (section Obj" + std::to_string(i) + ") names no picture.");

  // The named files: there, readable as what they are, and one file to each name.
  const std::vector<TState::TNamed> named = TState::NamedFiles(*this);
  std::map<std::string, const TState::TNamed*> byName;
  for (const TState::TNamed& n : named) {
    if (!qm::FileExists(n.Path)) {
      // A file that is in the folder but not taken (a link out of it, say) says why.
      std::string why;
      std::error_code ec;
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
      bytes = ReadFileOrFail(n.Path);
    } catch (const EStudioError&) {
      p.push_back(n.What + ", " + n.Name + ", cannot be read.");
      continue;
    }
    const TPictureKind kind = KindOfBytes(bytes);
    const TPictureKind wanted = KindOfName(n.Name);
    if (!n.Object && (wanted == TPictureKind::None || wanted == TPictureKind::Gif)) continue;  // said above
    if (kind == TPictureKind::None || (!n.Object && kind != wanted)) {
      p.push_back(n.What + ", " + n.Name + ", is not " +
                  (n.Object ? std::string("a BMP, JPEG, PNG or GIF picture")
                            : std::string("a ") + KindName(wanted) + " picture") +
                  ".");
      continue;
    }
    int64_t w = 0, h = 0;
    if (PictureSize(bytes, kind, w, h) && BeyondLimits(w, h))
      p.push_back(n.What + ", " + n.Name + ", is " + SizeText(w, h) + " pixels, but " + LimitsText() + ".");
  }

  if (Weather.Kind < 0 || Weather.Kind > 2)
    p.push_back("The weather kind " + std::to_string(Weather.Kind) + " is none of 0 (none), 1 (snow) and 2 (rain).");
  if (Weather.Count < 0 || Weather.Count > 1000)
    p.push_back("The weather has " + std::to_string(Weather.Count) + " particles; a scene may have 0 to 1000.");
  return p;
}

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
