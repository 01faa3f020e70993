// The helpers the files of the scene share, and the list of the files a scene names.
#include "uStudioSceneFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/uPaths.h"
#include "gfx/uBmp.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "sys/uSysFiles.h"

namespace qzstudio {
namespace scenefile {

using qzscene::TBytes;
namespace fs = std::filesystem;

// Files the save writes itself; a named file must not take one of these names.
extern const char* const OwnFileNames[4];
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

bool Sideways(int Orientation) {
  size_t quarters = 0;
  for (qm::TTurn t : qm::TurnsToUpright(Orientation))
    if (t != qm::TTurn::FlipHorizontal) ++quarters;
  return quarters % 2 == 1;
}

bool UprightSize(const std::string& Path, int32_t& Width, int32_t& Height, int& Orientation) {
  const TPictureKind kind = KindOfName(Path);
  if (kind != TPictureKind::Jpeg && kind != TPictureKind::Png && kind != TPictureKind::Bmp) return false;
  TBytes bytes;
  try {
    bytes = ReadFileOrFail(Path);
  } catch (const EStudioError&) {
    return false;
  }
  int64_t w = 0, h = 0;
  if (KindOfBytes(bytes) != kind || !PictureSize(bytes, kind, w, h) || w <= 0 || h <= 0 || BeyondLimits(w, h))
    return false;
  Orientation = kind == TPictureKind::Jpeg ? qm::JpegOrientation(bytes.data(), bytes.size()) : 1;
  if (Sideways(Orientation)) std::swap(w, h);
  Width = int32_t(w);
  Height = int32_t(h);
  return true;
}

// A scene picture (JPEG, PNG or BMP, told apart by the extension as the builder does), with
// the spare byte of every pixel 0 as the player's decoded pictures have it.
// Orientation, when given, gets the orientation a JPEG's Exif block records (1 otherwise).
void LoadScenePicture(const std::string& Path, qm::TBitmap32& Out, int* Orientation, int64_t* Transparent,
                      int32_t MinWidth, int32_t MinHeight) {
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
      qm::DecodeJpeg(bytes.data(), bytes.size(), pic, MinWidth, MinHeight);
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
  // Only a PNG's alpha means anything; the other decoders leave the byte as they please.
  if (Transparent) {
    *Transparent = 0;
    if (kind == TPictureKind::Png)
      for (size_t i = 0; i < n; ++i) *Transparent += (p[i] >> 24) != 0xFF;
  }
  for (size_t i = 0; i < n; ++i) p[i] &= 0x00FFFFFFu;
  Out = std::move(pic);
}

std::string TransparencyNote(const std::string& Path, int64_t Transparent, const qm::TBitmap32& Picture) {
  if (Transparent <= 0) return {};
  const int64_t all = int64_t(Picture.Width()) * Picture.Height();
  const int64_t percent = all > 0 ? (Transparent * 100 + all / 2) / all : 0;
  const std::string share = percent < 1 ? "under 1 %" : std::to_string(std::min<int64_t>(percent, 100)) + " %";
  return qm::ExtractFileName(Path) + " has transparent parts (" + share +
         " of the picture). A saver has nothing behind its picture: they show the colour the file stores "
         "beneath them, as the picture here shows them. For another colour there, fill them in a picture "
         "editor and open the picture again.";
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

// name.ext -> name-N.ext
std::string NumberedName(const std::string& Name, int N) {
  const std::string ext = qm::ExtractFileExt(Name);
  return Name.substr(0, Name.size() - ext.size()) + "-" + std::to_string(N) + ext;
}

}  // namespace scenefile

std::vector<TStudioScene::TNames::TNamed> TStudioScene::TNames::NamedFiles(const TStudioScene& S) {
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

}  // namespace qzstudio
