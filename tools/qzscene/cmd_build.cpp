#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/uIniStore.h"
#include "base/uMath.h"
#include "base/uPaths.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "package/uProjectExtractor.h"
#include "qzscene.h"
#include "uSceneWriter.h"
#include "uToolCommon.h"

namespace qzscene {

namespace {

constexpr int BackgroundQuality = 92;
constexpr int32_t ThumbnailWidth = 160;

TBytes ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path);
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return TBytes(s.begin(), s.end());
}

void WriteAll(const std::string& Path, const TBytes& Bytes, mode_t Mode) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + Path);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + Path);
  if (::chmod(Path.c_str(), Mode) != 0) throw std::runtime_error("cannot set the mode of " + Path);
}

bool HasExt(const std::string& Path, const char* Ext) { return qm::LowerCaseAscii(qm::ExtractFileExt(Path)) == Ext; }

// A picture as JPEG bytes (stored as it is) plus its decoded pixels.
void LoadPicture(const std::string& Path, TBytes& Jpeg, qm::TBitmap32& Pixels) {
  if (HasExt(Path, ".jpg") || HasExt(Path, ".jpeg")) {
    Jpeg = ReadAll(Path);
    qm::DecodeJpeg(Jpeg.data(), Jpeg.size(), Pixels);
  } else if (HasExt(Path, ".png")) {
    qm::LoadPng(Path, Pixels);
    Jpeg = qm::EncodeJpeg(Pixels, BackgroundQuality);
  } else {
    throw std::runtime_error(Path + ": pictures must be JPEG or PNG");
  }
}

// Box-filtered reduction to ThumbnailWidth pixels wide.
qm::TBitmap32 MakeThumbnail(const qm::TBitmap32& Src) {
  const int32_t w = std::min(ThumbnailWidth, Src.Width());
  const int32_t h = std::max<int32_t>(1, qm::Round32(static_cast<double>(Src.Height()) * w / Src.Width()));
  qm::TBitmap32 t(w, h);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(y) * Src.Height() / h);
    const int32_t y1 = std::max(y0 + 1, static_cast<int32_t>(static_cast<int64_t>(y + 1) * Src.Height() / h));
    uint32_t* out = t.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t x0 = static_cast<int32_t>(static_cast<int64_t>(x) * Src.Width() / w);
      const int32_t x1 = std::max(x0 + 1, static_cast<int32_t>(static_cast<int64_t>(x + 1) * Src.Width() / w));
      uint64_t r = 0, g = 0, b = 0, n = 0;
      for (int32_t sy = y0; sy < y1; ++sy) {
        const uint32_t* row = Src.ScanLine(sy);
        for (int32_t sx = x0; sx < x1; ++sx) {
          r += (row[sx] >> 16) & 0xFF;
          g += (row[sx] >> 8) & 0xFF;
          b += row[sx] & 0xFF;
          ++n;
        }
      }
      out[x] = qm::Color32(static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(b / n), 0);
    }
  }
  return t;
}

std::string UnescapeLines(const std::string& S) {
  std::string r;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '\\' && i + 1 < S.size() && S[i + 1] == 'n') {
      r += "\r\n";
      ++i;
    } else {
      r += S[i];
    }
  }
  return r;
}

int32_t WeatherKind(const std::string& V) {
  const std::string k = qm::LowerCaseAscii(V);
  if (k.empty() || k == "none") return 0;
  if (k == "snow") return 1;
  if (k == "rain") return 2;
  if (auto n = qm::ParseIniInteger(V)) return *n;
  throw std::runtime_error("[Weather] Kind must be none, snow, rain or a number, not '" + V + "'");
}

struct TResource {
  std::string Name;
  TBytes Bytes;
};

int Build(const std::string& SceneDir, const std::string& Out, const std::string& ProgramArg) {
  const std::string dir = qm::IncludeTrailingSeparator(SceneDir);
  const std::string iniText = [&] {
    TBytes b = ReadAll(dir + "scene.ini");
    return std::string(b.begin(), b.end());
  }();
  qm::TIniStore ini(iniText);
  auto scenePath = [&](const std::string& Name) { return dir + Name; };

  TProjectImage p;
  p.Title = ini.ReadString("Scene", "Title", "");
  p.Description = UnescapeLines(ini.ReadString("Scene", "Description", ""));

  const std::string bgName = ini.ReadString("Scene", "Background", "");
  if (bgName.empty()) throw std::runtime_error("scene.ini: [Scene] names no Background");
  qm::TBitmap32 bg;
  LoadPicture(scenePath(bgName), p.Background, bg);

  const std::string thumbName = ini.ReadString("Scene", "Thumbnail", "");
  if (!thumbName.empty()) {
    qm::TBitmap32 thumb;
    LoadPicture(scenePath(thumbName), p.Thumbnail, thumb);
  } else {
    p.Thumbnail = qm::EncodeJpeg(MakeThumbnail(bg), BackgroundQuality);
  }

  const std::string maskName = ini.ReadString("Scene", "Mask", "");
  if (maskName.empty()) {
    p.Mask = {bg.Width(), bg.Height()};
  } else {
    if (!HasExt(maskName, ".png")) throw std::runtime_error(maskName + ": the mask must be a PNG picture");
    qm::TBitmap32 mask;
    qm::LoadPng(scenePath(maskName), mask);
    if (mask.Width() != bg.Width() || mask.Height() != bg.Height())
      throw std::runtime_error("mask " + maskName + " is " + std::to_string(mask.Width()) + "x" +
                               std::to_string(mask.Height()) + " but the background is " + std::to_string(bg.Width()) +
                               "x" + std::to_string(bg.Height()));
    p.Mask = EncodeMask(mask);
  }

  int areas = 0;
  for (int a = 1; a <= 4; ++a)
    if (ini.SectionExists("Area" + std::to_string(a))) areas = a;
  p.Areas.resize(static_cast<size_t>(areas));
  for (int a = 1; a <= areas; ++a) {
    const std::string s = "Area" + std::to_string(a);
    qm::TWaveParam& w = p.Areas[static_cast<size_t>(a - 1)];
    w.Amplitude = ini.ReadInteger(s, "Amplitude", 0);
    w.WaveCount = ini.ReadInteger(s, "WaveCount", 0);
    w.PhaseSpeed = ini.ReadInteger(s, "PhaseSpeed", 0);
    w.Direction = ini.ReadInteger(s, "Direction", 0);
    w.HorzWave = ini.ReadByte(s, "HorzWave", 0);
    w.VertWave = ini.ReadByte(s, "VertWave", 0);
    w.Perspective = ini.ReadByte(s, "Perspective", 0);
    w.WaveAngle = ini.ReadInteger(s, "WaveAngle", 0);
    w.JitterRange = ini.ReadInteger(s, "JitterRange", 0);
    w.Mirror = ini.ReadByte(s, "Mirror", 0);
  }

  p.Weather.Kind = WeatherKind(ini.ReadString("Weather", "Kind", ""));
  p.Weather.Count = ini.ReadInteger("Weather", "Count", 0);
  p.Weather.SpeedIndex = ini.ReadInteger("Weather", "SpeedIndex", 10);
  p.Weather.Angle = ini.ReadInteger("Weather", "Angle", 90);
  p.Weather.Length = ini.ReadInteger("Weather", "Length", 10);
  p.Weather.Opacity = ini.ReadInteger("Weather", "Opacity", 0);

  std::vector<TResource> extra;
  int slots = 0;
  for (; slots < 8; ++slots) {
    const std::string s = "Sound" + std::to_string(slots);
    const std::string file = ini.ReadString(s, "File", "");
    if (file.empty()) break;
    if (qm::ExtractFileName(file).size() > 255) throw std::runtime_error(file + ": sound file name too long");
    qm::TSoundSlot& slot = p.Slots[static_cast<size_t>(slots)];
    slot.SetFileName(qm::ExtractFileName(file));
    slot.PlayMode = ini.ReadInteger(s, "PlayMode", 0);
    slot.MinSeconds = ini.ReadInteger(s, "MinSeconds", 0);
    slot.MaxSeconds = ini.ReadInteger(s, "MaxSeconds", 0);
    extra.push_back({"sound" + std::to_string(slots) + qm::ExtractFileExt(file), ReadAll(scenePath(file))});
  }
  const std::string headSound = ini.ReadString("Scene", "SoundFile", "");
  p.SoundFile = headSound.empty() ? std::string("<NO SOUND>") : qm::ExtractFileName(headSound);
  if (!headSound.empty()) {
    // The program puts the head sound into the first free slot; with none free it is dropped.
    if (slots >= 8) throw std::runtime_error("SoundFile needs a free sound slot; all eight are in use");
    extra.push_back({"sound" + std::to_string(slots) + qm::ExtractFileExt(headSound), ReadAll(scenePath(headSound))});
  }

  const std::string objectsFile = ini.ReadString("Objects", "File", "");
  if (!objectsFile.empty()) {
    TBytes b = ReadAll(scenePath(objectsFile));
    p.ObjectsText.assign(b.begin(), b.end());
  }
  const std::vector<TObjectEntry> objects = ListObjects(p.ObjectsText);
  for (size_t i = 0; i < objects.size(); ++i) {
    const std::string& f = objects[i].FileName;
    if (f.empty()) throw std::runtime_error("object " + std::to_string(i) + " (section Obj" + std::to_string(i) + ") names no Filename");
    // Stored names may carry a Windows folder; the picture lies in the scene folder.
    std::string path = scenePath(f);
    if (!qm::FileExists(path)) path = scenePath(qm::ExtractFileName(f));
    extra.push_back({"obj" + std::to_string(i) + qm::ExtractFileExt(f), ReadAll(path)});
  }

  const std::string music = ini.ReadString("Scene", "Music", "");
  if (!music.empty()) extra.push_back({"music" + qm::ExtractFileExt(music), ReadAll(scenePath(music))});

  p.BuildText = ini.ReadString("Build", "Text", "");
  const TBytes project = WriteProjectBytes(p);

  if (HasExt(Out, ".qzp")) {
    WriteAll(Out, project, 0644);
    return 0;
  }

  std::vector<std::string> names = {"QZHeader.dat", "QZTemp.qzp"};
  for (const auto& r : extra) names.push_back(r.Name);
  const std::string header = MakeHeaderText(names, slots > 0 || !headSound.empty(), !music.empty(), qm::ExtractFileName(music));
  std::vector<TBytes> resources = {TBytes(header.begin(), header.end()), project};
  for (auto& r : extra) resources.push_back(std::move(r.Bytes));

  const std::string program = ProgramArg.empty() ? SelfFolder() + "quillmere" : ProgramArg;
  TBytes image = ReadAll(program);
  int32_t offset = 0, count = 0;
  if (qm::FindPackage(program, offset, count))
    throw std::runtime_error(program + " already carries a scene; give the bare program");
  const TBytes package = WritePackageBytes(resources);
  image.insert(image.end(), package.begin(), package.end());
  WriteAll(Out, image, 0755);
  return 0;
}

}  // namespace

int CmdBuild(int Argc, char** Argv) {
  std::string sceneDir, out, program;
  bool bad = false;
  for (int i = 0; i < Argc; ++i) {
    std::string a = Argv[i];
    if (a == "-o" && i + 1 < Argc) out = Argv[++i];
    else if (a == "--program" && i + 1 < Argc) program = Argv[++i];
    else if (sceneDir.empty() && !a.empty() && a[0] != '-') sceneDir = a;
    else bad = true;
  }
  if (bad || sceneDir.empty() || out.empty()) {
    std::fputs("usage: qzscene build SCENE_DIR -o OUT [--program PROG]\n", stderr);
    return 2;
  }
  try {
    return Build(sceneDir, out, program);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qzscene: build: %s\n", e.what());
    return 1;
  }
}

}  // namespace qzscene
