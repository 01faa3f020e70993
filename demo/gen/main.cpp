// qmdemogen OUT_DIR: paints and synthesizes the demo scene's assets into OUT_DIR.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "uDemoGen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: qmdemogen OUT_DIR\n", stderr);
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    demo::GenerateDemo(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmdemogen: %s\n", e.what());
    return 1;
  }
  return 0;
}
