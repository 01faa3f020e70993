#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "project/uQZProject.h"
#include "qzscene.h"
#include "sys/uSysFiles.h"
#include "uSaverInstall.h"
#include "uToolCommon.h"

namespace qzscene {

namespace {

TInstallOptions OptionsFromEnvironment(bool System, bool Replace = false) {
  TInstallOptions Options;
  Options.System = System;
  Options.Replace = Replace;
  Options.Home = qm::SysGetEnv("HOME").value_or("");
  // A staging root, as packaging tools give it.
  Options.DestDir = qm::SysGetEnv("DESTDIR").value_or("");
  while (!Options.DestDir.empty() && Options.DestDir.back() == '/') Options.DestDir.pop_back();
  return Options;
}

// The hosts these install for are Linux's; a Windows saver is installed by Windows itself.
bool Unavailable(const char* Command) {
#ifdef _WIN32
  std::fprintf(stderr, "qzscene: %s: Linux only (on Windows, right-click the saver and choose Install)\n", Command);
  return true;
#else
  (void)Command;
  return false;
#endif
}

// The one argument besides --system (and --replace, where Replace is given); false when there
// is not exactly one.
bool ParseArguments(int Argc, char** Argv, std::string& What, bool& System, bool* Replace = nullptr) {
  System = false;
  for (int i = 0; i < Argc; ++i) {
    const std::string A = Argv[i];
    if (A == "--system") System = true;
    else if (Replace && A == "--replace") *Replace = true;
    else if (What.empty() && !A.empty() && A[0] != '-') What = A;
    else return false;
  }
  return !What.empty();
}

// The report's lines, each escaped as every line the tool prints: its paths come from the
// environment and the saver's name from its scene.
void PrintReport(const std::string& Report) {
  size_t pos = 0;
  while (pos < Report.size()) {
    size_t nl = Report.find('\n', pos);
    if (nl == std::string::npos) nl = Report.size();
    std::fprintf(stderr, "%s\n", Printable(Report.substr(pos, nl - pos)).c_str());
    pos = nl + 1;
  }
}

}  // namespace

int CmdInstall(int Argc, char** Argv) {
  if (Unavailable("install")) return 1;
  std::string Saver;
  bool System = false, Replace = false;
  if (!ParseArguments(Argc, Argv, Saver, System, &Replace)) {
    std::fputs("usage: qzscene install SAVER [--system] [--replace]\n", stderr);
    return 2;
  }
  std::string Report;
  try {
    const std::string Name = InstallSaver(Saver, OptionsFromEnvironment(System, Replace), Report);
    PrintReport(Report);
    std::printf("%s\n", Printable(Name).c_str());
    return 0;
  } catch (const std::exception& e) {
    PrintReport(Report);
    std::fprintf(stderr, "qzscene: install: %s\n", Printable(e.what()).c_str());
    return 1;
  }
}

int CmdUninstall(int Argc, char** Argv) {
  if (Unavailable("uninstall")) return 1;
  std::string Name;
  bool System = false;
  if (!ParseArguments(Argc, Argv, Name, System)) {
    std::fputs("usage: qzscene uninstall NAME [--system]\n", stderr);
    return 2;
  }
  std::string Report;
  try {
    UninstallSaver(Name, OptionsFromEnvironment(System), Report);
    PrintReport(Report);
    return 0;
  } catch (const std::exception& e) {
    PrintReport(Report);
    std::fprintf(stderr, "qzscene: uninstall: %s\n", Printable(e.what()).c_str());
    return 1;
  }
}

namespace {

// A title as one field of a line: quoted, its quotes and backslashes written as \xHH like
// the control characters, so that the fields after it are found whatever it holds.
std::string QuotedTitle(const std::string& Title) {
  std::string Escaped;
  for (char C : Title) {
    if (C == '"') Escaped += "\\x22";
    else if (C == '\\') Escaped += "\\x5c";
    else Escaped += C;
  }
  std::string Quoted(1, '"');
  Quoted += Printable(Escaped);
  Quoted += '"';
  return Quoted;
}

}  // namespace

int CmdInstalled(int Argc, char** Argv) {
  (void)Argv;
  if (Unavailable("installed")) return 1;
  if (Argc != 0) {
    std::fputs("usage: qzscene installed\n", stderr);
    return 2;
  }
  for (const TInstalledSaver& S : InstalledSavers(OptionsFromEnvironment(false))) {
    const std::string Title = S.Title.empty() ? "-" : QuotedTitle(S.Title);
    std::printf("%s %s %s %s\n", Printable(S.Name).c_str(), Title.c_str(), S.System ? "system" : "user",
                Printable(S.Program).c_str());
  }
  return 0;
}

int CmdEntry(int Argc, char** Argv) {
  if (Argc != 2 || Argv[1][0] != '/') {
    std::fputs("usage: qzscene entry SAVER INSTALLED_PATH\n", stderr);
    return 2;
  }
  qm::TProject Project;
  std::string Error;
  if (!LoadPackagedProject(Argv[0], Project, Error)) {
    std::fprintf(stderr, "qzscene: %s: %s\n", Printable(Argv[0]).c_str(), Printable(Error).c_str());
    return 1;
  }
  std::fputs(SaverDesktopEntry(Project.Title, Project.Description, Argv[1]).c_str(), stdout);
  return 0;
}

}  // namespace qzscene
