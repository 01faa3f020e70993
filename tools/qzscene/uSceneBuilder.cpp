#include "uSceneBuilder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "base/uIniStore.h"
#include "base/uMath.h"
#include "base/uPaths.h"
#include "gfx/uBmp.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "package/uProjectExtractor.h"
#include "uPeChecksum.h"
#include "uPeResources.h"
#include "uToolCommon.h"
#include "sys/uSysFiles.h"

namespace qzscene {

namespace {

// What a build reads, at most: a scene's text files, its pictures and sounds (which the
// builder decodes, and the player loads whole), its music, and the program the scene is
// attached to. The music streams through both, so only the package's 32-bit size field bounds it.
constexpr int64_t MaxTextBytes = int64_t(1) << 20;
constexpr int64_t MaxMediaBytes = int64_t(256) << 20;
constexpr int64_t MaxMusicBytes = std::numeric_limits<int32_t>::max();
constexpr int64_t MaxProgramBytes = int64_t(1) << 30;

std::string SizeText(int64_t Bytes) {
  return Bytes >= (int64_t(1) << 20) ? std::to_string(Bytes >> 20) + " MB" : std::to_string(Bytes >> 10) + " KB";
}

// An input of a build, open: read when the output is written, its size known before.
struct TInput {
  TOpenFile File;
  int64_t Size = 0;
  std::string What;
};

// Every input of a build is opened as the settings are read: a regular file of at most
// MaxBytes, opened once without blocking and checked on the open file, so that a FIFO, a
// device or a file without end in its place fails at once instead of holding the build up.
// What names the input in the message (its path, or the scene.ini key that names it).
TInput OpenInput(const std::string& Path, int64_t MaxBytes, const std::string& What) {
  qm::TSysReadResult r = qm::TSysReadResult::Failed;
  int64_t size = 0;
  TOpenFile file(qm::SysOpenRegularFile(Path, MaxBytes, r, size));
  if (file) return {std::move(file), size, What};
  switch (r) {
    case qm::TSysReadResult::Missing:
      throw std::runtime_error(What + ": no such file");
    case qm::TSysReadResult::NotRegular:
      throw std::runtime_error(What + ": not a regular file");
    case qm::TSysReadResult::TooLarge:
      throw std::runtime_error(What + ": too large (more than " + SizeText(MaxBytes) + ")");
    case qm::TSysReadResult::Done:
    case qm::TSysReadResult::Failed:
      break;
  }
  throw std::runtime_error(What + ": cannot read the file");
}

// The bytes of an input the builder looks into (a text, a picture, the program).
TBytes ReadInput(const std::string& Path, int64_t MaxBytes, const std::string& What) {
  const TInput in = OpenInput(Path, MaxBytes, What);
  TBytes bytes(static_cast<size_t>(in.Size));
  if (std::fread(bytes.data(), 1, bytes.size(), in.File.get()) != bytes.size())
    throw std::runtime_error(What + ": cannot read the file");
  return bytes;
}

// The output goes to a temporary file beside Path that takes its place only when complete:
// a build that fails (a full disk, say) leaves the previous saver as it was.
void WriteOutput(const std::string& Path, const qm::TSysFileFill& Fill, uint32_t Mode) {
  qm::TSysReplaceResult r = qm::SysReplaceFile(Path, Fill, Mode);
  // A folder that takes no new file: the old way, straight into Path.
  if (r == qm::TSysReplaceResult::UseInPlace && qm::SysWriteFileInPlace(Path, Fill, Mode))
    r = qm::TSysReplaceResult::Done;
  if (r != qm::TSysReplaceResult::Done) throw std::runtime_error("cannot write " + Path);
}

// A sink that sums what goes through it for the program's checksum.
class TSummingSink final : public qm::TSysFileSink {
 public:
  TSummingSink(qm::TSysFileSink& Out, TPeChecksum& Sum) : FOut(Out), FSum(Sum) {}
  bool Put(const void* Data, size_t Size) override {
    FSum.Add(Data, Size);
    return FOut.Put(Data, Size);
  }
  bool PutAt(int64_t Offset, const void* Data, size_t Size) override { return FOut.PutAt(Offset, Data, Size); }

 private:
  qm::TSysFileSink& FOut;
  TPeChecksum& FSum;
};

bool HasExt(const std::string& Path, const char* Ext) { return qm::LowerCaseAscii(qm::ExtractFileExt(Path)) == Ext; }

// A picture as JPEG bytes (a JPEG file is stored as it is) plus its decoded pixels.
void LoadPicture(const std::string& Path, const std::string& What, TBytes& Jpeg, qm::TBitmap32& Pixels) {
  if (!HasExt(Path, ".jpg") && !HasExt(Path, ".jpeg") && !HasExt(Path, ".png") && !HasExt(Path, ".bmp"))
    throw std::runtime_error(Path + ": pictures must be JPEG, PNG or BMP");
  const TBytes bytes = ReadInput(Path, MaxMediaBytes, What);
  if (HasExt(Path, ".png")) {
    qm::DecodePng(bytes.data(), bytes.size(), Path, Pixels);
    Jpeg = qm::EncodeJpeg(Pixels, BackgroundQuality);
  } else if (HasExt(Path, ".bmp")) {
    qm::DecodeBmp(bytes.data(), bytes.size(), Pixels);
    Jpeg = qm::EncodeJpeg(Pixels, BackgroundQuality);
  } else {
    qm::DecodeJpeg(bytes.data(), bytes.size(), Pixels);
    Jpeg = bytes;
  }
}

// Whether the program already has a package attached: its marker, as stored, with the count
// field after it. Looked for in the bytes read, so the program is opened once.
bool CarriesPackage(const TBytes& Image) {
  uint8_t stored[qm::PackageMarkerLength];
  for (int i = 0; i < qm::PackageMarkerLength; ++i)
    stored[i] = static_cast<uint8_t>(static_cast<uint8_t>(qm::PackageMarker[i]) + 1u);
  const auto at = std::search(Image.begin(), Image.end(), stored, stored + qm::PackageMarkerLength);
  return at != Image.end() && Image.end() - at >= qm::PackageMarkerLength + 4;
}

// A resource of the package: bytes made here, or an input copied as it is.
struct TResource {
  std::string Name;
  TBytes Bytes;
  TInput Input;
  int64_t Size() const { return Input.File ? Input.Size : static_cast<int64_t>(Bytes.size()); }
  bool PutInto(qm::TSysFileSink& Sink) const {
    return Input.File ? PutFileBytes(Input.File.get(), Input.Size, Sink, Input.What)
                      : Sink.Put(Bytes.data(), Bytes.size());
  }
};

// The package behind Image (the program): its marker and count, then each resource's size and
// bytes. A Windows program's checksum is summed on the way and set at the end, as it covers
// the whole file.
bool PutSaver(const TBytes& Image, const std::vector<TResource>& Resources, qm::TSysFileSink& Sink) {
  const size_t checksumAt = IsPeImage(Image) ? PeChecksumAt(Image) : 0;
  TPeChecksum sum(checksumAt);
  TSummingSink summing(Sink, sum);
  qm::TSysFileSink& out = checksumAt ? static_cast<qm::TSysFileSink&>(summing) : Sink;
  TBytes head = WritePackageHead(static_cast<int32_t>(Resources.size()));
  if (!out.Put(Image.data(), Image.size()) || !out.Put(head.data(), head.size())) return false;
  for (const TResource& r : Resources) {
    if (r.Size() > std::numeric_limits<int32_t>::max()) throw std::runtime_error(r.Name + ": too large for a package");
    head.clear();
    PutInt(head, static_cast<int32_t>(r.Size()));
    if (!out.Put(head.data(), head.size()) || !r.PutInto(out)) return false;
  }
  if (!checksumAt) return true;
  head.clear();
  PutInt(head, static_cast<int32_t>(sum.Value()));
  return Sink.PutAt(static_cast<int64_t>(checksumAt), head.data(), head.size());
}

}  // namespace

TSceneIni ReadSceneIni(const std::string& IniText) {
  qm::TIniStore ini(IniText);
  TSceneIni s;
  s.Title = ini.ReadString("Scene", "Title", "");
  s.Description = ini.ReadString("Scene", "Description", "");
  s.Background = ini.ReadString("Scene", "Background", "");
  s.Thumbnail = ini.ReadString("Scene", "Thumbnail", "");
  s.Mask = ini.ReadString("Scene", "Mask", "");
  s.SoundFile = ini.ReadString("Scene", "SoundFile", "");
  s.Music = ini.ReadString("Scene", "Music", "");
  s.ObjectsFile = ini.ReadString("Objects", "File", "");

  int areas = 0;
  for (int a = 1; a <= 4; ++a)
    if (ini.SectionExists("Area" + std::to_string(a))) areas = a;
  s.Areas.resize(static_cast<size_t>(areas));
  for (int a = 1; a <= areas; ++a) {
    const std::string n = "Area" + std::to_string(a);
    qm::TWaveParam& w = s.Areas[static_cast<size_t>(a - 1)];
    w.Amplitude = ini.ReadInteger(n, "Amplitude", 0);
    w.WaveCount = ini.ReadInteger(n, "WaveCount", 0);
    w.PhaseSpeed = ini.ReadInteger(n, "PhaseSpeed", 0);
    w.Direction = ini.ReadInteger(n, "Direction", 0);
    w.HorzWave = ini.ReadByte(n, "HorzWave", 0);
    w.VertWave = ini.ReadByte(n, "VertWave", 0);
    w.Perspective = ini.ReadByte(n, "Perspective", 0);
    w.WaveAngle = ini.ReadInteger(n, "WaveAngle", 0);
    w.JitterRange = ini.ReadInteger(n, "JitterRange", 0);
    w.Mirror = ini.ReadByte(n, "Mirror", 0);
  }

  s.WeatherKind = ini.ReadString("Weather", "Kind", "");
  s.Weather.Count = ini.ReadInteger("Weather", "Count", 0);
  s.Weather.SpeedIndex = ini.ReadInteger("Weather", "SpeedIndex", 10);
  s.Weather.Angle = ini.ReadInteger("Weather", "Angle", 90);
  s.Weather.Length = ini.ReadInteger("Weather", "Length", 10);
  s.Weather.Opacity = ini.ReadInteger("Weather", "Opacity", 0);

  for (int i = 0; i < 8; ++i) {
    const std::string n = "Sound" + std::to_string(i);
    TSceneSlot slot;
    slot.File = ini.ReadString(n, "File", "");
    if (slot.File.empty()) break;
    slot.PlayMode = ini.ReadInteger(n, "PlayMode", 0);
    slot.MinSeconds = ini.ReadInteger(n, "MinSeconds", 0);
    slot.MaxSeconds = ini.ReadInteger(n, "MaxSeconds", 0);
    s.Slots.push_back(slot);
  }

  s.BuildText = ini.ReadString("Build", "Text", "");
  s.BuildFile = ini.ReadString("Build", "File", "");
  return s;
}

int32_t ParseWeatherKind(const std::string& Value) {
  const std::string k = qm::LowerCaseAscii(Value);
  if (k.empty() || k == "none") return 0;
  if (k == "snow") return 1;
  if (k == "rain") return 2;
  if (auto n = qm::ParseIniInteger(Value)) return *n;
  throw std::runtime_error("[Weather] Kind must be none, snow, rain or a number, not '" + Value + "'");
}

std::string UnescapeLines(const std::string& S, const std::string& Break) {
  std::string r;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '\\' && i + 1 < S.size() && S[i + 1] == 'n') {
      r += Break;
      ++i;
    } else {
      r += S[i];
    }
  }
  return r;
}

qm::TBitmap32 MakeThumbnail(const qm::TBitmap32& Src) {
  if (Src.Empty()) return qm::TBitmap32();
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

std::string NameInSceneFolder(const std::string& Folder, const std::string& Name, std::string& Why) {
  namespace fs = std::filesystem;
  const std::string part = qm::ExtractFileName(Name);
  if (!qm::IsBareFileName(part)) {
    Why = "names no file";
    return std::string();
  }
  std::error_code ec;
  const fs::path folder = fs::canonical(qm::SysFsPath(Folder), ec);
  if (ec) {
    Why = "the scene folder " + Folder + " cannot be read";
    return std::string();
  }
  auto inside = [&](const fs::path& Real) {
    const fs::path rel = Real.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
  };
  // A name below the folder (pics/boat.png) is taken as it stands while it stays inside.
  const fs::path named = qm::SysFsPath(Name);
  if (named.is_relative() && !named.has_root_name()) {
    const fs::path real = fs::canonical(folder / named, ec);
    if (!ec && inside(real) && fs::is_regular_file(real, ec)) return Name;
  }
  const fs::path real = fs::canonical(folder / qm::SysFsPath(part), ec);
  if (ec) {
    Why = "there is no " + part + " in the scene folder";
    return std::string();
  }
  if (!inside(real)) {
    Why = part + " in the scene folder is a link that leads out of it";
    return std::string();
  }
  if (!fs::is_regular_file(real, ec)) {
    Why = part + " in the scene folder is not a file";
    return std::string();
  }
  return part;
}

TBytes MakeThumbnailJpeg(const qm::TBitmap32& Picture) {
  return qm::EncodeJpeg(MakeThumbnail(Picture), BackgroundQuality);
}

void BuildScene(const std::string& SceneDir, const std::string& Out, const std::string& ProgramArg) {
  const std::string dir = qm::IncludeTrailingSeparator(SceneDir);
  const std::string iniText = [&] {
    TBytes b = ReadInput(dir + "scene.ini", MaxTextBytes, dir + "scene.ini");
    return std::string(b.begin(), b.end());
  }();
  const TSceneIni ini = ReadSceneIni(iniText);
  // Key names the scene.ini entry (or objects entry) for the message.
  auto scenePath = [&](const std::string& Key, const std::string& Name) {
    std::string why;
    const std::string name = NameInSceneFolder(dir, Name, why);
    if (name.empty()) throw std::runtime_error(Key + "=" + Name + ": " + why);
    return dir + name;
  };
  auto readNamed = [&](const std::string& Key, const std::string& Name, int64_t MaxBytes) {
    return ReadInput(scenePath(Key, Name), MaxBytes, Key + "=" + Name);
  };
  auto openNamed = [&](const std::string& Key, const std::string& Name, int64_t MaxBytes) {
    return OpenInput(scenePath(Key, Name), MaxBytes, Key + "=" + Name);
  };
  auto loadPicture = [&](const std::string& Key, const std::string& Name, TBytes& Jpeg, qm::TBitmap32& Pixels) {
    LoadPicture(scenePath(Key, Name), Key + "=" + Name, Jpeg, Pixels);
  };

  TProjectImage p;
  p.Title = ini.Title;
  p.Description = UnescapeLines(ini.Description, "\r\n");

  if (ini.Background.empty()) throw std::runtime_error("scene.ini: [Scene] names no Background");
  qm::TBitmap32 bg;
  loadPicture("scene.ini: [Scene] Background", ini.Background, p.Background, bg);

  if (!ini.Thumbnail.empty()) {
    qm::TBitmap32 thumb;
    loadPicture("scene.ini: [Scene] Thumbnail", ini.Thumbnail, p.Thumbnail, thumb);
  } else {
    p.Thumbnail = MakeThumbnailJpeg(bg);
  }

  if (ini.Mask.empty()) {
    p.Mask = {bg.Width(), bg.Height()};
  } else {
    if (!HasExt(ini.Mask, ".png")) throw std::runtime_error(ini.Mask + ": the mask must be a PNG picture");
    qm::TBitmap32 mask;
    const TBytes png = readNamed("scene.ini: [Scene] Mask", ini.Mask, MaxMediaBytes);
    qm::DecodePng(png.data(), png.size(), ini.Mask, mask);
    if (mask.Width() != bg.Width() || mask.Height() != bg.Height())
      throw std::runtime_error("mask " + ini.Mask + " is " + std::to_string(mask.Width()) + "x" +
                               std::to_string(mask.Height()) + " but the background is " + std::to_string(bg.Width()) +
                               "x" + std::to_string(bg.Height()));
    p.Mask = EncodeMask(mask);
  }

  p.Areas = ini.Areas;
  p.Weather = ini.Weather;
  p.Weather.Kind = ParseWeatherKind(ini.WeatherKind);

  std::vector<TResource> extra;
  const int slots = static_cast<int>(ini.Slots.size());
  for (int i = 0; i < slots; ++i) {
    const TSceneSlot& s = ini.Slots[static_cast<size_t>(i)];
    if (qm::ExtractFileName(s.File).size() > 255) throw std::runtime_error(s.File + ": sound file name too long");
    qm::TSoundSlot& slot = p.Slots[static_cast<size_t>(i)];
    slot.SetFileName(qm::ExtractFileName(s.File));
    slot.PlayMode = s.PlayMode;
    slot.MinSeconds = s.MinSeconds;
    slot.MaxSeconds = s.MaxSeconds;
    extra.push_back({"sound" + std::to_string(i) + qm::ExtractFileExt(s.File), {},
                     openNamed("scene.ini: [Sound" + std::to_string(i) + "] File", s.File, MaxMediaBytes)});
  }
  const std::string& headSound = ini.SoundFile;
  p.SoundFile = headSound.empty() ? std::string("<NO SOUND>") : qm::ExtractFileName(headSound);
  if (!headSound.empty()) {
    // The program puts the head sound into the first free slot; with none free it is dropped.
    if (slots >= 8) throw std::runtime_error("SoundFile needs a free sound slot; all eight are in use");
    extra.push_back({"sound" + std::to_string(slots) + qm::ExtractFileExt(headSound), {},
                     openNamed("scene.ini: [Scene] SoundFile", headSound, MaxMediaBytes)});
  }

  if (!ini.ObjectsFile.empty()) {
    TBytes b = readNamed("scene.ini: [Objects] File", ini.ObjectsFile, MaxTextBytes);
    p.ObjectsText.assign(b.begin(), b.end());
  }
  const std::vector<TObjectEntry> objects = ListObjects(p.ObjectsText);
  for (size_t i = 0; i < objects.size(); ++i) {
    const std::string& f = objects[i].FileName;
    if (f.empty())
      throw std::runtime_error("object " + std::to_string(i) + " (section Obj" + std::to_string(i) +
                               ") names no Filename");
    const std::string key = qm::ExtractFileName(ini.ObjectsFile) + ": [Obj" + std::to_string(i) + "] Filename";
    extra.push_back({"obj" + std::to_string(i) + qm::ExtractFileExt(f), {}, openNamed(key, f, MaxMediaBytes)});
  }

  const std::string& music = ini.Music;
  if (!music.empty())
    extra.push_back({"music" + qm::ExtractFileExt(music), {}, openNamed("scene.ini: [Scene] Music", music, MaxMusicBytes)});

  // A build text with line breaks cannot stand on one INI line; it may lie in a file instead.
  if (!ini.BuildFile.empty()) {
    TBytes b = readNamed("scene.ini: [Build] File", ini.BuildFile, MaxTextBytes);
    p.BuildText.assign(b.begin(), b.end());
  } else {
    p.BuildText = ini.BuildText;
  }
  const TBytes project = WriteProjectBytes(p);

  if (HasExt(Out, ".qzp")) {
    const std::string text(project.begin(), project.end());
    WriteOutput(Out, qm::SysTextFill(text), 0644);
    return;
  }

  std::vector<std::string> names = {"QZHeader.dat", "QZTemp.qzp"};
  for (const auto& r : extra) names.push_back(r.Name);
  const std::string header =
      MakeHeaderText(names, slots > 0 || !headSound.empty(), !music.empty(), qm::ExtractFileName(music));
  std::vector<TResource> resources;
  resources.push_back({"QZHeader.dat", TBytes(header.begin(), header.end()), {}});
  resources.push_back({"QZTemp.qzp", project, {}});
  for (auto& r : extra) resources.push_back(std::move(r));

  const std::string program = ProgramArg.empty() ? SelfFolder() + "quillmere" : ProgramArg;
  TBytes image = ReadInput(program, MaxProgramBytes, program);
  if (CarriesPackage(image))
    throw std::runtime_error(program + " already carries a scene; give the bare program");
  const bool windows = IsPeImage(image);
  // The signature covers the whole file: a scene attached after it breaks it.
  if (windows && PeIsSigned(image))
    throw std::runtime_error(program + " carries a signature, which attaching a scene would break: attach the scene to "
                             "the unsigned program, then sign the saver (osslsigncode sign ... -in SAVER -out SIGNED)");
  // The system's list of screen savers names a Windows saver by its string 1, its Properties
  // by the version resource.
  if (windows) image = SetSaverNames(image, Utf8ToUtf16(ini.Title), Utf8ToUtf16(qm::ExtractFileName(Out)));
  WriteOutput(Out, [&](qm::TSysFileSink& Sink) { return PutSaver(image, resources, Sink); }, 0755);
}

}  // namespace qzscene
