// qzscene render: plays a scene deterministically and writes its frames as PNG files. The
// clock is a fake one that moves by exactly the frame time, the random generator has a
// fixed seed, and the objects step synchronously, so the same arguments give the same files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "base/uClock.h"
#include "base/uPaths.h"
#include "base/uRandom.h"
#include "gfx/uPng.h"
#include "objects/uObject.h"
#include "package/uProjectExtractor.h"
#include "project/uQZProject.h"
#include "project/uResizer.h"
#include "project/uSceneSetup.h"
#include "uToolCommon.h"
#include "qzscene.h"
#include "render/uAnimEngine.h"
#include "sys/uSysFiles.h"

namespace qzscene {

namespace {

const char* const RenderUsage =
    "usage: qzscene render FILE --frames N --out DIR [--width W --height H] [--stretch] [--proportional] "
    "[--speed P] [--frame-ms MS] [--seed S]";

// Objects step once per this many milliseconds of clock, as their workers do.
constexpr uint32_t WorkerStepMs = 5;

// Frames starts at -1 so a missing --frames can be told from --frames 0. Width and Height stay 0
// when not given and are used only with --stretch.
struct TRenderArgs {
  std::string File, OutDir;
  long long Frames = -1, Width = 0, Height = 0, Speed = 100, FrameMs = 32, Seed = 1;
  bool Stretch = false, Proportional = false;
};

// A whole decimal number in [Lo, Hi].
bool ParseNumber(const char* Text, long long Lo, long long Hi, long long& Out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(Text, &end, 10);
  // errno catches overflow, end == Text catches input with no digits, and *end catches trailing
  // text. For example, "12x" and "" are both refused, and so is a value outside [Lo, Hi].
  if (errno != 0 || end == Text || *end != '\0' || v < Lo || v > Hi) return false;
  Out = v;
  return true;
}

// False with Error set on a bad command line.
bool ParseArgs(int Argc, char** Argv, TRenderArgs& A, std::string& Error) {
  for (int i = 0; i < Argc; ++i) {
    const std::string a = Argv[i];
    // Reads the value after option a by advancing i past it, so the main loop skips the value.
    auto number = [&](long long Lo, long long Hi, long long& Out) {
      if (i + 1 >= Argc) {
        Error = a + " needs a value";
        return false;
      }
      if (!ParseNumber(Argv[++i], Lo, Hi, Out)) {
        Error = "bad value for " + a + ": " + Argv[i];
        return false;
      }
      return true;
    };
    if (a == "--frames") {
      if (!number(0, 1000000, A.Frames)) return false;
    } else if (a == "--out") {
      if (i + 1 >= Argc) {
        Error = "--out needs a folder";
        return false;
      }
      A.OutDir = Argv[++i];
    } else if (a == "--width") {
      if (!number(1, qm::MaxPictureSide, A.Width)) return false;
    } else if (a == "--height") {
      if (!number(1, qm::MaxPictureSide, A.Height)) return false;
    } else if (a == "--speed") {
      if (!number(1, 100000, A.Speed)) return false;
    } else if (a == "--frame-ms") {
      // A frame time of 0 keeps the clock still: every frame is rendered at tick 0 and no object
      // step runs.
      if (!number(0, 3600000, A.FrameMs)) return false;
    } else if (a == "--seed") {
      // The upper bound keeps the seed within the uint32_t it is cast to before SetFixedSeed.
      if (!number(0, 0xFFFFFFFFLL, A.Seed)) return false;
    } else if (a == "--stretch") {
      A.Stretch = true;
    } else if (a == "--proportional") {
      A.Proportional = true;
    } else if (!a.empty() && a[0] == '-') {
      Error = "unknown option " + a;
      return false;
    } else if (A.File.empty()) {
      A.File = a;
    } else {
      Error = "more than one scene file given";
      return false;
    }
  }
  // Checked in this order, so only the first missing piece is reported.
  if (A.File.empty()) Error = "no scene file given";
  else if (A.Frames < 0) Error = "--frames is required";
  else if (A.OutDir.empty()) Error = "--out is required";
  else if (A.Stretch && (A.Width == 0 || A.Height == 0)) Error = "--stretch needs --width and --height";
  return Error.empty();
}

// Object pictures of a bare project file: obj<i>.<ext> beside it, else the picture's own
// file name beside it; otherwise the stored name stays.
void ResolveObjectPictures(const std::string& ProjectFile, qm::TProject& Project) {
  // The i in obj<i> is the object's position among all of Project.Objects, so objects that are not
  // pictures still use up numbers.
  const std::string folder = qm::ExtractFilePath(ProjectFile);
  for (int32_t i = 0; i < Project.Objects.Count(); ++i) {
    auto* obj = dynamic_cast<qm::TAnimImgObject*>(Project.Objects.Items(i));
    if (!obj) continue;
    const std::string numbered = folder + "obj" + std::to_string(i) + qm::ExtractFileExt(obj->FFileName);
    const std::string own = folder + qm::ExtractFileName(obj->FFileName);
    if (qm::FileExists(numbered)) obj->FFileName = numbered;
    else if (qm::FileExists(own)) obj->FFileName = own;
  }
}

std::string FrameName(const std::string& Dir, long long Index) {
  char name[32];
  // Four-digit padding: frame 7 becomes frame-0007.png. The largest allowed index still fits the
  // 32-byte buffer.
  std::snprintf(name, sizeof(name), "frame-%04lld.png", Index);
  // A '/' is added only when Dir does not already end in a separator.
  return Dir.empty() || Dir.back() == '/' || Dir.back() == '\\' ? Dir + name : Dir + "/" + name;
}

int Fail(const std::string& Reason) {
  std::fprintf(stderr, "qzscene render: %s\n", Printable(Reason).c_str());
  return 1;
}

}  // namespace

int CmdRender(int Argc, char** Argv) {
  TRenderArgs args;
  std::string error;
  if (!ParseArgs(Argc, Argv, args, error)) return Fail(error + " (" + RenderUsage + ")");

  std::error_code ec;
  // The error_code form does not throw. The DirectoryExists check makes sure a folder is really
  // there before any frame is written.
  std::filesystem::create_directories(qm::SysFsPath(args.OutDir), ec);
  if (ec || !qm::DirectoryExists(args.OutDir)) return Fail("cannot make folder " + args.OutDir);

  // The fake clock starts at tick 0 and moves only through Advance in the frame loop below.
  qm::TFakeClock clock(0);
  qm::TScopedClock useClock(clock);
  qm::SetFixedSeed(static_cast<uint32_t>(args.Seed));
  // With the workers off, the WorkerTick calls in the loop are the objects' only steps.
  qm::SetObjectWorkersEnabled(false);

  int rc = 0;
  qm::TSceneFiles files;
  // Set only for a package, and tells the code after the try block to run CleanupScene.
  bool unpacked = false;
  std::string root;
  try {
    // Declared after the scene files so that it goes first: the objects end before the
    // extracted pictures are removed.
    qm::TProject project;
    int32_t offset = 0, count = 0;
    if (qm::FindPackage(args.File, offset, count)) {
      unpacked = true;
      root = MakePrivateTempFolder();
      qm::PrepareScene(args.File, project, files, false, root);
    } else if (project.LoadFromFile(args.File)) {
      ResolveObjectPictures(args.File, project);
    }
    // Covers both a failed load and a scene without a background. An empty LoadError means the
    // picture is what is missing.
    if (!project.LoadError.empty() || project.Background.Empty()) {
      rc = Fail(args.File + ": " + (project.LoadError.empty() ? "the scene has no picture" : project.LoadError));
    } else {
      if (args.Stretch)
        qm::ResizeProject(args.Proportional, project, static_cast<int32_t>(args.Width),
                          static_cast<int32_t>(args.Height));
      project.SetSpeed(static_cast<int32_t>(args.Speed));

      qm::TAnimEngine engine;
      engine.SetProject(project);
      engine.Start();
      engine.SetWeather(project.Weather.Kind > 0);
      // Worker time is tracked apart from frames. With 32 ms frames, frame 0 reaches tick 32 and
      // runs 6 steps (stepped 30). Frame 1 reaches 64 and runs 6 more (stepped 60). Frame 2
      // reaches 96 and runs 7. The remainder carries over, so objects get 6 or 7 steps a frame.
      uint32_t stepped = clock.GetTickCount();
      for (long long f = 0; f < args.Frames; ++f) {
        clock.Advance(static_cast<uint32_t>(args.FrameMs));
        // Unsigned subtraction keeps the comparison right even if the tick count wraps.
        while (clock.GetTickCount() - stepped >= WorkerStepMs) {
          for (int32_t i = 0; i < project.Objects.Count(); ++i) project.Objects.Items(i)->WorkerTick();
          stepped += WorkerStepMs;
        }
        engine.RenderFrame();
        qm::SavePng(engine.GetOutputBitmap(), FrameName(args.OutDir, f), false);
      }
    }
  } catch (const std::exception& e) {
    rc = Fail(e.what());
  }
  // By now project has been destroyed with its try block, as the comment there requires.
  if (unpacked) {
    try {
      qm::CleanupScene(files);
    } catch (const std::exception& e) {
      // A cleanup failure is reported only when nothing failed earlier, so the first error decides
      // the message.
      if (rc == 0) rc = Fail(e.what());
    }
  }
  if (!root.empty()) qm::RemoveSceneFolder(root);
  // Restores normal seeding so later code is not left on the fixed seed.
  qm::SetFixedSeed(std::nullopt);
  return rc;
}

}  // namespace qzscene
