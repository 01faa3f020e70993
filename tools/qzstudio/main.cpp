// qzstudio: the scene editor. With a file or folder it opens that first.
#include <cstdio>
#include <cstring>
#include <string>

#include "FStudioWindow.h"
#include "base/uStageLog.h"
#include "platform/sdl/uProcessClock.h"
#include "platform/sdl/uSessionBus.h"
#include "sys/uSysFiles.h"

namespace {

const char* const Usage =
    "usage: qzstudio [PICTURE | SCENE_DIR | scene.ini | PROJECT.qzp | PROGRAM]\n"
    "Quillmere Studio: paint the water areas of a picture, set up waves, weather, objects,\n"
    "sounds and music while a live preview plays the scene, then save the scene folder and\n"
    "build a screen saver from it. A PICTURE (JPEG, PNG or BMP) starts a new scene; the\n"
    "others open a scene.\n"
    "  --help      print this summary\n"
    "  --version   print the tool's name and version\n";

}  // namespace

int main(int argc, char** argv) {
  // Started from a launcher whose stderr pipe has gone, a message must not end the editor
  // before it has asked about unsaved work and removed its test runs' folders.
  qm::SysIgnoreBrokenPipe();
  if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (argc > 1 && !std::strcmp(argv[1], "--version")) {
    std::puts("qzstudio " QM_VERSION);
    return 0;
  }
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fputs(Usage, stderr);
    return 2;
  }
  // QUILLMERE_TIMING=stages: where the start goes, as the saver tells it.
  qm::PrintStagesIfWanted("qzstudio");
  qm::StageMark("main entered: libraries loaded and set up");
  qm::KeepAbsentSessionBusAbsent();
  return qzstudio::RunStudio(argc == 2 ? argv[1] : "");
}
