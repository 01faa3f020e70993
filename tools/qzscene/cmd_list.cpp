/*
 * Prints one line per resource of a packaged program: its index, its name ('-' when empty) and its
 * size. A negative size stops the listing with status 1. A resource with fewer bytes present than
 * its size is still listed, with a warning on stderr, and leaves the status at 0.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "qzscene.h"
#include "uToolCommon.h"

namespace qzscene {

int CmdList(int Argc, char** Argv) {
  if (Argc != 1) {
    std::fputs("usage: qzscene list PROGRAM\n", stderr);
    return 2;
  }
  std::vector<TPackageEntry> entries;
  std::string header, error;
  if (!ReadPackageDirectory(Argv[0], entries, header, error)) {
    std::fprintf(stderr, "qzscene: %s\n", Printable(error).c_str());
    return 1;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const TPackageEntry& e = entries[i];
    if (e.Size < 0) {
      std::fprintf(stderr, "qzscene: the package ends before resource %zu\n", i);
      return 1;
    }
    std::printf("%zu %s %lld\n", i, e.Name.empty() ? "-" : Printable(e.Name).c_str(), static_cast<long long>(e.Size));
    if (e.Available < e.Size)
      std::fprintf(stderr, "qzscene: resource %zu is cut short: %lld of %lld bytes present\n", i,
                   static_cast<long long>(e.Available), static_cast<long long>(e.Size));
  }
  return 0;
}

}  // namespace qzscene
