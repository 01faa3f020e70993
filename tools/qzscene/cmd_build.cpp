/*
 * Runs the build command. It takes one scene folder, a required -o output and an optional
 * --program, and passes them to BuildScene. Bad usage exits with 2 and any exception thrown by the
 * build exits with 1.
 */
#include <cstdio>
#include <exception>
#include <string>

#include "qzscene.h"
#include "uSceneBuilder.h"
#include "uToolCommon.h"

namespace qzscene {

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
    BuildScene(sceneDir, out, program);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qzscene: build: %s\n", Printable(e.what()).c_str());
    return 1;
  }
}

}  // namespace qzscene
