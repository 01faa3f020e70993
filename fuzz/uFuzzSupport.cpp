/*
 * Gives the fuzz process one private temporary folder, made once, and writes each input as a named
 * file in it; a later input with the same name replaces the earlier file.
 */
#include "uFuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace qmfuzz {

const std::string& ScratchDir() {
  // The function-local static runs this once per process, on the first call; TMPDIR is used when
  // it is set and not empty, /tmp otherwise, and mkdtemp replaces the six X's with a unique name.
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qmfuzz-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    return std::string(buf.data());
  }();
  return dir;
}

std::string WriteScratch(const char* Name, const uint8_t* Data, size_t Size) {
  const std::string path = ScratchDir() + "/" + Name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  // With Size zero nothing is written, so a null Data is never handed to fwrite and the file is
  // left empty; any open or write failure aborts the process.
  if (Size && std::fwrite(Data, 1, Size, f) != Size) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace qmfuzz
