/*
 * Entry point that hands the first argument to one of the qzscene command functions, along with
 * the words after it. It first rebuilds argc and argv from the UTF-8 strings SysArguments returns.
 * Slot 0 keeps the raw program name and a null pointer ends the array, so the commands see an
 * ordinary argv. The strings stay owned by args until main returns.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qzscene.h"
#include "sys/uSysFiles.h"

namespace {

const char* const Usage =
    "usage: qzscene COMMAND ...\n"
    "  build SCENE_DIR -o OUT [--program PROG]   make a project file (.qzp) or a packaged program\n"
    "  info FILE                                 describe a project file or packaged program\n"
    "  list PROGRAM                              list the resources of a packaged program\n"
    "  extract PROGRAM -d DIR                    extract every resource under its header name\n"
    "  render FILE --frames N --out DIR [--width W --height H] [--stretch] [--proportional]\n"
    "         [--speed P] [--frame-ms MS] [--seed S]    render frames to PNG files\n"
    "  install SAVER [--system] [--replace]      install a built saver for the screen saver hosts\n"
    "                                            (for this user, or everyone); prints its name;\n"
    "                                            --replace: even over a saver of another scene\n"
    "  uninstall NAME [--system]                 take an installed saver away again\n"
    "  installed                                 list the savers installed for this user and for\n"
    "                                            (everyone), one a line: name, title, where\n"
    "  entry SAVER INSTALLED_PATH                print the saver's desktop entry for MATE and Xfce\n"
    "  --help                                    print this summary\n"
    "  --version                                 print the tool's name and version\n";

}  // namespace

int main(int RawArgc, char** RawArgv) {
  // Output into a closed pipe is an error like any other: the command still ends with its status.
  qm::SysIgnoreBrokenPipe();
  // The arguments in UTF-8 on every system (file names in any script on Windows too).
  std::vector<std::string> args = qm::SysArguments(RawArgc, RawArgv);
  // The pointers point into args, so args must not change size or be modified while argv is in
  // use.
  std::vector<char*> pointers;
  pointers.push_back(RawArgc > 0 ? RawArgv[0] : nullptr);
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  // SysArguments' list does not include the program name, so one is added. For example, two words
  // ("info", "x") give argc 3, rest 1 and restv pointing at "x".
  const int argc = static_cast<int>(args.size()) + 1;
  char** argv = pointers.data();
  // With no command, usage goes to stderr with status 2. With --help or -h, it goes to stdout with
  // status 0.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::fputs(Usage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    // QM_VERSION must be a string literal, since it is joined to the text at compile time.
    std::puts("qzscene " QM_VERSION);
    return 0;
  }
  std::string cmd = argv[1];
  int rest = argc - 2;
  char** restv = argv + 2;
  if (cmd == "build") return qzscene::CmdBuild(rest, restv);
  if (cmd == "info") return qzscene::CmdInfo(rest, restv);
  if (cmd == "list") return qzscene::CmdList(rest, restv);
  if (cmd == "extract") return qzscene::CmdExtract(rest, restv);
  if (cmd == "render") return qzscene::CmdRender(rest, restv);
  if (cmd == "install") return qzscene::CmdInstall(rest, restv);
  if (cmd == "uninstall") return qzscene::CmdUninstall(rest, restv);
  if (cmd == "installed") return qzscene::CmdInstalled(rest, restv);
  if (cmd == "entry") return qzscene::CmdEntry(rest, restv);
  // Any other word prints the usage after the error and exits with 2, as for a missing command.
  std::fprintf(stderr, "qzscene: unknown command '%s'\n%s", cmd.c_str(), Usage);
  return 2;
}
