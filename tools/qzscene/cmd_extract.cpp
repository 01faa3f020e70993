/*
 * Writes the resources of a packaged program into a folder, each under the name the package
 * directory gives it. ReadPackageDirectory supplies the entries. An entry whose name is not a bare
 * file name keeps an empty destination. ExtractPackage then receives the destinations by entry
 * index, and the exit status is 1 when any entry was refused.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "base/uPaths.h"
#include "package/uProjectExtractor.h"
#include "qzscene.h"
#include "sys/uSysFiles.h"
#include "uToolCommon.h"

namespace qzscene {

int CmdExtract(int Argc, char** Argv) {
  std::string program, dir;
  for (int i = 0; i < Argc; ++i) {
    std::string a = Argv[i];
    if (a == "-d" && i + 1 < Argc) dir = Argv[++i];
    else if (program.empty()) program = a;
    else program.clear(), i = Argc;
  }
  if (program.empty() || dir.empty()) {
    std::fputs("usage: qzscene extract PROGRAM -d DIR\n", stderr);
    return 2;
  }
  std::vector<TPackageEntry> entries;
  std::string header, error;
  if (!ReadPackageDirectory(program, entries, header, error)) {
    std::fprintf(stderr, "qzscene: %s\n", Printable(error).c_str());
    return 1;
  }
  // A folder already there is used as it is.
  std::string reason;
  // A failed SysMakeFolder counts only if nothing exists at DIR afterwards.
  if (!qm::SysMakeFolder(dir, false, &reason) && qm::SysFileKind(dir, false) == qm::TSysFileKind::Missing) {
    std::fprintf(stderr, "qzscene: cannot create %s: %s\n", dir.c_str(), reason.c_str());
    return 1;
  }
  // One slot per entry, in directory order, so index i in dest always matches entry i.
  std::vector<std::string> dest(entries.size());
  int refused = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Only bare names: a header must not steer files out of DIR.
    if (qm::IsBareFileName(entries[i].Name)) {
      dest[i] = qm::IncludeTrailingSeparator(dir) + entries[i].Name;
    } else {
      std::fprintf(stderr, "qzscene: resource %zu has no usable name ('%s'); skipped\n", i, Printable(entries[i].Name).c_str());
      ++refused;
    }
  }
  qm::ExtractPackage(program, dest);
  // Skipped entries still let the others be written, but they turn the status into 1.
  return refused ? 1 : 0;
}

}  // namespace qzscene
