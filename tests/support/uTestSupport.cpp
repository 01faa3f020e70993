/*
 * Gives tests a self-removing unique temporary folder, a scoped override of the environment
 * variables that place the private per-user folder, whole-file binary reads and writes, and
 * builders for JPEG, Exif, BMP, package and program bytes. The builders stack:
 * MakeProgramWithScene puts header text and a project first among the resources, PackageBytes
 * frames them behind a package head, and the result is appended to filler bytes.
 */
#include "uTestSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "gfx/uJpeg.h"
#include "sys/uSysFiles.h"

namespace qmtest {

TTempDir::TTempDir() {
  std::string error;
#ifdef _WIN32
  FPath = qm::SysMakeUniqueFolder(qm::SysTempFolder() + "\\qmtest-", error);
#else
  FPath = qm::SysMakeUniqueFolder(qm::SysTempFolder() + "/qmtest-", error);
#endif
  // Throwing here means the destructor never runs, so RemoveTree is never handed an empty path.
  if (FPath.empty()) throw std::runtime_error("cannot make a temporary folder: " + error);
}

TTempDir::~TTempDir() { RemoveTree(FPath); }

std::string TTempDir::File(const std::string& Name) const {
#ifdef _WIN32
  std::string path = FPath + "\\" + Name;
  // Name may hold '/' for subfolders, so File("a/b") gives "...\a\b" like the rest of the path.
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
#else
  return FPath + "/" + Name;
#endif
}

void RemoveTree(const std::string& Path) { qm::SysRemoveTree(Path); }

namespace {
#ifdef _WIN32
// The temporary folder is where Windows keeps the private folder; both names count.
const char* const PrivateBaseVariables[] = {"TMP", "TEMP"};
#else
const char* const PrivateBaseVariables[] = {"XDG_RUNTIME_DIR"};
#endif
}  // namespace

TScopedPrivateBase::TScopedPrivateBase(const std::string& Base) : FBase(Base) {
  for (const char* name : PrivateBaseVariables) {
    // An unset variable is saved as nullopt, so the destructor unsets it again rather than leaving
    // it set to an empty string.
    FSaved.emplace_back(name, qm::SysGetEnv(name));
    qm::SysSetEnv(name, Base);
  }
}

TScopedPrivateBase::~TScopedPrivateBase() {
  for (const auto& [name, value] : FSaved) {
    if (value) qm::SysSetEnv(name, *value);
    else qm::SysUnsetEnv(name);
  }
}

std::string TScopedPrivateBase::Folder() const {
#ifdef _WIN32
  // The system gives its temporary folder back in its own spelling: '\' separators.
  std::string base = FBase;
  for (char& c : base)
    if (c == '/') c = '\\';
  while (!base.empty() && base.back() == '\\') base.pop_back();
  return base + "\\Quillmere";
#else
  return FBase + "/quillmere";
#endif
}

void WriteFileBytes(const std::string& Path, const TBytes& Bytes) {
  std::ofstream out(qm::SysFsPath(Path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + Path);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

void WriteFileText(const std::string& Path, const std::string& Text) { WriteFileBytes(Path, ToBytes(Text)); }

TBytes ReadFileBytes(const std::string& Path) {
  std::ifstream in(qm::SysFsPath(Path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path);
  std::ostringstream ss;
  // Streaming rdbuf copies the file up to its end; an empty file yields an empty TBytes.
  ss << in.rdbuf();
  return ToBytes(ss.str());
}

std::string ReadFileText(const std::string& Path) {
  TBytes b = ReadFileBytes(Path);
  return std::string(b.begin(), b.end());
}

bool PathExists(const std::string& Path) { return qm::SysFileKind(Path, false) != qm::TSysFileKind::Missing; }

TBytes ToBytes(const std::string& Text) { return TBytes(Text.begin(), Text.end()); }

TBytes MakeJpeg(int32_t W, int32_t H, uint32_t Color) {
  qm::TBitmap32 b(W, H);
  b.Clear(Color);
  return qm::EncodeJpeg(b, 95);
}

TBytes WithExifOrientation(const TBytes& Jpeg, uint16_t Orientation, bool BigEndian) {
  TBytes tiff;
  auto u16 = [&](uint32_t V) {
    if (BigEndian) {
      tiff.push_back(static_cast<uint8_t>(V >> 8));
      tiff.push_back(static_cast<uint8_t>(V));
    } else {
      tiff.push_back(static_cast<uint8_t>(V));
      tiff.push_back(static_cast<uint8_t>(V >> 8));
    }
  };
  auto u32 = [&](uint32_t V) {
    if (BigEndian) {
      u16(V >> 16);
      u16(V & 0xFFFF);
    } else {
      u16(V & 0xFFFF);
      u16(V >> 16);
    }
  };
  // A TIFF header follows: byte-order mark, 42, then offset 8 to the first IFD, which comes right
  // after it, holding 2 entries of tag, type, count and value.
  tiff.push_back(BigEndian ? 'M' : 'I');
  tiff.push_back(BigEndian ? 'M' : 'I');
  u16(42);
  u32(8);
  u16(2);
  // ImageWidth as a LONG, then Orientation as a SHORT (value left-justified in its 4 bytes).
  u16(0x0100), u16(4), u32(1), u32(640);
  u16(0x0112), u16(3), u32(1), u16(Orientation), u16(0);
  // A next-IFD offset of 0 ends the chain, making the TIFF block 8 + 2 + 2 * 12 + 4 = 38 bytes.
  u32(0);
  TBytes app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // The APP1 length counts its own two bytes but not the marker: 6 + 38 + 2 = 46.
  const size_t len = app1.size() + 2;
  // The first two bytes are the start-of-image marker, so the Exif segment goes right after them
  // and the rest of Jpeg follows unchanged.
  TBytes out(Jpeg.begin(), Jpeg.begin() + 2);
  for (uint8_t b : {uint8_t{0xFF}, uint8_t{0xE1}, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)})
    out.push_back(b);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), Jpeg.begin() + 2, Jpeg.end());
  return out;
}

bool PatchJpegSize(TBytes& Jpeg, uint16_t W, uint16_t H) {
  // The bound keeps i + 8 inside Jpeg. After FF C0 (baseline) or FF C2 (progressive) come a 2-byte
  // length and 1-byte precision, so height sits at i + 5 and width at i + 7, both big-endian.
  for (size_t i = 0; i + 9 < Jpeg.size(); ++i) {
    if (Jpeg[i] == 0xFF && (Jpeg[i + 1] == 0xC0 || Jpeg[i + 1] == 0xC2)) {
      Jpeg[i + 5] = static_cast<uint8_t>(H >> 8);
      Jpeg[i + 6] = static_cast<uint8_t>(H);
      Jpeg[i + 7] = static_cast<uint8_t>(W >> 8);
      Jpeg[i + 8] = static_cast<uint8_t>(W);
      return true;
    }
  }
  return false;
}

qzscene::TProjectImage MakeProjectImage(int32_t W, int32_t H) {
  qzscene::TProjectImage p;
  p.Title = "Test scene";
  p.Description = "A scene built in code";
  p.Thumbnail = MakeJpeg(4, 2, 0x204060);
  p.Mask = {W, H};
  p.Background = MakeJpeg(W, H, 0x80C040);
  return p;
}

TBytes PackageBytes(const std::vector<TBytes>& Resources) {
  TBytes out = qzscene::WritePackageHead(static_cast<int32_t>(Resources.size()));
  for (const TBytes& r : Resources) qzscene::PutBlock(out, r);
  return out;
}

TBytes MakeProgramWithScene(const TBytes& Project, const std::vector<std::string>& ExtraNames,
                            const std::vector<TBytes>& Extra, size_t ProgramSize) {
  std::vector<std::string> names = {"QZHeader.dat", "QZTemp.qzp"};
  names.insert(names.end(), ExtraNames.begin(), ExtraNames.end());
  std::vector<TBytes> res = {ToBytes(qzscene::MakeHeaderText(names, !Extra.empty(), false, "")), Project};
  res.insert(res.end(), Extra.begin(), Extra.end());
  TBytes program(ProgramSize);
  // The filler cycles through 'A' to 'Z', so byte 26 is 'A' again and byte 27 is 'B'.
  for (size_t i = 0; i < ProgramSize; ++i) program[i] = static_cast<uint8_t>('A' + i % 26);
  TBytes pkg = PackageBytes(res);
  program.insert(program.end(), pkg.begin(), pkg.end());
  return program;
}

TBytes MakeProgramWithBrokenProject() { return MakeProgramWithScene(ToBytes("QZ060697 and nothing else"), {}, {}); }

const char* const BrokenProjectReason = "string of 1684955424 bytes at offset 12 runs past the end (13 left)";

}  // namespace qmtest

namespace qmtest {
std::string Numbered(const char* Prefix, int I, const char* Suffix) {
  std::string s(Prefix);
  s += std::to_string(I);
  s += Suffix;
  return s;
}
TBytes MakeBmp24(const qm::TBitmap32& Picture) {
  const uint32_t w = static_cast<uint32_t>(Picture.Width()), h = static_cast<uint32_t>(Picture.Height());
  // Each row is padded to a multiple of 4 bytes: w = 5 gives 15 bytes, rounded to 16.
  const uint32_t stride = (w * 3 + 3) & ~3u;
  // 54 is the 14-byte file header plus the 40-byte info header. Compression and the remaining
  // header fields stay zero from this fill.
  TBytes b(54 + stride * h, 0);
  auto put32 = [&](size_t At, uint32_t V) {
    for (int k = 0; k < 4; ++k) b[At + k] = static_cast<uint8_t>(V >> (8 * k));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 24;
  for (uint32_t y = 0; y < h; ++y) {
    // The file stores rows bottom-up, so picture row 0 goes to the last row of the file.
    uint8_t* row = b.data() + 54 + (h - 1 - y) * stride;
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = Picture.Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
      // The low byte goes first, so a 0xRRGGBB pixel is stored blue, green, red.
      row[3 * x] = static_cast<uint8_t>(c);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  return b;
}

std::string ShellQuote(const std::string& S) {
#ifdef _WIN32
  return "\"" + S + "\"";
#else
  std::string q = "'";
  // Each quote closes the quoted run, adds an escaped quote and reopens, so it's becomes
  // 'it'\''s'.
  for (char c : S) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
#endif
}

}  // namespace qmtest
