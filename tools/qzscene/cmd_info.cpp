/*
 * Prints a description of a project file or of the project packed into a program: title, picture
 * sizes, mask pixels per area, wave, weather, sounds and objects. CmdInfo uses FindPackage to
 * choose between the two. For a package, LoadPackagedProject extracts only entries 0 and 1 into a
 * private temporary folder and loads entry 1 as the project. It then removes the folder whether or
 * not the load worked.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/uPaths.h"
#include "package/uProjectExtractor.h"
#include "project/uQZProject.h"
#include "project/uSceneSetup.h"
#include "qzscene.h"
#include "uToolCommon.h"

namespace qzscene {

namespace {

std::string Size(const qm::TBitmap32& B) { return std::to_string(B.Width()) + "x" + std::to_string(B.Height()); }

void PrintProject(const qm::TProject& P) {
  std::printf("title: %s\n", Printable(P.Title).c_str());
  std::printf("description: %s\n", Printable(P.Description).c_str());
  std::printf("background: %s\n", Size(P.Background).c_str());
  std::printf("thumbnail: %s\n", Size(P.Thumbnail).c_str());
  std::printf("mask: %s\n", Size(P.Mask).c_str());
  // Indexed by whatever AreaOfColor returns for each mask pixel. Slot 0 is counted but only areas
  // 1 to 4 are printed.
  long long pixels[5] = {0, 0, 0, 0, 0};
  for (int32_t y = 0; y < P.Mask.Height(); ++y) {
    const uint32_t* row = P.Mask.ScanLine(y);
    for (int32_t x = 0; x < P.Mask.Width(); ++x) ++pixels[qm::AreaOfColor(row[x])];
  }
  for (int a = 1; a <= 4; ++a) std::printf("area%d_pixels: %lld\n", a, pixels[a]);
  for (int a = 0; a < 4; ++a) {
    // WaveParams entries 0 to 3 are printed as wave1 to wave4.
    const qm::TWaveParam& w = P.WaveParams[static_cast<size_t>(a)];
    std::printf(
        "wave%d: Amplitude=%d WaveCount=%d PhaseSpeed=%d Direction=%d HorzWave=%d VertWave=%d Perspective=%d "
        "WaveAngle=%d JitterRange=%d Mirror=%d\n",
        a + 1, w.Amplitude, w.WaveCount, w.PhaseSpeed, w.Direction, w.HorzWave, w.VertWave, w.Perspective, w.WaveAngle,
        w.JitterRange, w.Mirror);
  }
  const qm::TWeatherParam& we = P.Weather;
  std::printf("weather: Kind=%d Count=%d SpeedIndex=%d Angle=%d Length=%d Opacity=%d\n", we.Kind, we.Count,
              we.SpeedIndex, we.Angle, we.Length, we.Opacity);
  const int sounds = P.GetSoundCount();
  std::printf("sound_count: %d\n", sounds);
  for (int i = 0; i < sounds; ++i) {
    const qm::TSoundSlot& s = P.Sounds[static_cast<size_t>(i)];
    std::printf("sound%d: file=%s mode=%d min=%d max=%d\n", i, Printable(s.FileName()).c_str(), s.PlayMode, s.MinSeconds,
                s.MaxSeconds);
  }
  const std::vector<TObjectEntry> objects = ListObjects(P.ObjectsText);
  std::printf("objects: %zu\n", objects.size());
  for (size_t i = 0; i < objects.size(); ++i)
    std::printf("object%zu: type=%s file=%s\n", i, Printable(objects[i].Type).c_str(), Printable(objects[i].FileName).c_str());
}

}  // namespace

// Returns false with Error set in four cases: the temporary folder cannot be made, the directory
// cannot be read, the package has fewer than two entries, or the project fails to load.
bool LoadPackagedProject(const std::string& Program, qm::TProject& Project, std::string& Error) {
  std::string folder;
  try {
    folder = MakePrivateTempFolder();
  } catch (const std::exception& e) {
    Error = e.what();
    return false;
  }
  std::vector<TPackageEntry> entries;
  std::string header;
  bool ok = ReadPackageDirectory(Program, entries, header, Error);
  // Entry 0 is the header and entry 1 the project, so at least two entries are needed.
  if (ok && entries.size() < 2) {
    Error = "the package holds no project file";
    ok = false;
  }
  if (ok) {
    // The header and the project alone: a saver's music may be hundreds of megabytes.
    std::vector<std::string> dest(2);
    for (size_t i = 0; i < dest.size(); ++i)
      if (qm::IsBareFileName(entries[i].Name)) dest[i] = folder + entries[i].Name;
    // The project gets a fixed fallback name, so there is always a file to load.
    if (dest[1].empty()) dest[1] = folder + "project.qzp";
    qm::ExtractPackage(Program, dest);
    ok = Project.LoadFromFile(dest[1]);
    if (!ok) Error = Project.LoadError;
  }
  // Reached on every path once the folder exists, success or failure.
  qm::RemoveSceneFolder(folder);
  return ok;
}

int CmdInfo(int Argc, char** Argv) {
  if (Argc != 1) {
    std::fputs("usage: qzscene info FILE\n", stderr);
    return 2;
  }
  const std::string file = Argv[0];
  qm::TProject project;
  std::string error;
  // FindPackage fills offset and count, but only its result is used here.
  int32_t offset = 0, count = 0;
  bool ok;
  if (qm::FindPackage(file, offset, count)) {
    ok = LoadPackagedProject(file, project, error);
  } else {
    // Anything FindPackage does not recognise as a package is read as a bare project file.
    ok = project.LoadFromFile(file);
    error = project.LoadError;
  }
  if (!ok) {
    std::fprintf(stderr, "qzscene: %s: %s\n", Printable(file).c_str(), Printable(error).c_str());
    return 1;
  }
  PrintProject(project);
  return 0;
}

}  // namespace qzscene
