#include "uTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "gfx/uJpeg.h"

namespace qmtest {

TTempDir::TTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qmtest-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  FPath = buf.data();
}

TTempDir::~TTempDir() { RemoveTree(FPath); }

void RemoveTree(const std::string& Path) {
  struct stat st;
  if (::lstat(Path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    ::chmod(Path.c_str(), 0700);
    if (DIR* d = ::opendir(Path.c_str())) {
      std::vector<std::string> names;
      while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
      ::closedir(d);
      for (const auto& n : names) RemoveTree(Path + "/" + n);
    }
    ::rmdir(Path.c_str());
  } else {
    ::unlink(Path.c_str());
  }
}

void WriteFileBytes(const std::string& Path, const TBytes& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + Path);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

void WriteFileText(const std::string& Path, const std::string& Text) { WriteFileBytes(Path, ToBytes(Text)); }

TBytes ReadFileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ToBytes(ss.str());
}

std::string ReadFileText(const std::string& Path) {
  TBytes b = ReadFileBytes(Path);
  return std::string(b.begin(), b.end());
}

bool PathExists(const std::string& Path) {
  struct stat st;
  return ::lstat(Path.c_str(), &st) == 0;
}

TBytes ToBytes(const std::string& Text) { return TBytes(Text.begin(), Text.end()); }

TBytes MakeJpeg(int32_t W, int32_t H, uint32_t Color) {
  qm::TBitmap32 b(W, H);
  b.Clear(Color);
  return qm::EncodeJpeg(b, 95);
}

bool PatchJpegSize(TBytes& Jpeg, uint16_t W, uint16_t H) {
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

TBytes MakeProgramWithScene(const TBytes& Project, const std::vector<std::string>& ExtraNames,
                            const std::vector<TBytes>& Extra, size_t ProgramSize) {
  std::vector<std::string> names = {"QZHeader.dat", "QZTemp.qzp"};
  names.insert(names.end(), ExtraNames.begin(), ExtraNames.end());
  std::vector<TBytes> res = {ToBytes(qzscene::MakeHeaderText(names, !Extra.empty(), false, "")), Project};
  res.insert(res.end(), Extra.begin(), Extra.end());
  TBytes program(ProgramSize);
  for (size_t i = 0; i < ProgramSize; ++i) program[i] = static_cast<uint8_t>('A' + i % 26);
  TBytes pkg = qzscene::WritePackageBytes(res);
  program.insert(program.end(), pkg.begin(), pkg.end());
  return program;
}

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
  const uint32_t stride = (w * 3 + 3) & ~3u;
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
    uint8_t* row = b.data() + 54 + (h - 1 - y) * stride;
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = Picture.Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
      row[3 * x] = static_cast<uint8_t>(c);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  return b;
}

}  // namespace qmtest
