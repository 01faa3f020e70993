// The Quillmere program: one executable that is the saver, the preview, the configuration
// dialog and (named *.exe) the windowed player of the scene attached to it.
#include <cstdio>

int main(int argc, char** argv) {
  std::fputs("quillmere: the saver host is not built yet\n", stderr);
  return 0;
}
