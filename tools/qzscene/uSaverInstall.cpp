#include "uSaverInstall.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "package/uProjectExtractor.h"
#include "project/uQZProject.h"
#include "sys/uSysFiles.h"
#include "uToolCommon.h"

namespace qzscene {

namespace {

constexpr char Prefix[] = "quillmere-";
constexpr size_t MaxNameLength = 64;
// The first line after the XML declaration of a description qzscene wrote: only such a file
// is replaced or removed.
constexpr char DescriptionMark[] = "<!-- installed by qzscene -->";
// A saver is a program with a scene: tens of megabytes at most.
constexpr int64_t MaxSaverBytes = int64_t(1) << 30;
constexpr int64_t MaxTextBytes = int64_t(4) << 20;

bool IsAsciiAlnum(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9'); }

bool ValidUtf8(const std::string& Text) {
  for (size_t I = 0; I < Text.size();) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    size_t Follow = 0;
    if (C >= 0xC2 && C <= 0xDF) Follow = 1;
    else if ((C & 0xF0) == 0xE0) Follow = 2;
    else if (C >= 0xF0 && C <= 0xF4) Follow = 3;
    else if (C >= 0x80) return false;
    if (I + Follow >= Text.size() && Follow > 0) return false;
    for (size_t K = 1; K <= Follow; ++K)
      if ((static_cast<unsigned char>(Text[I + K]) & 0xC0) != 0x80) return false;
    I += Follow + 1;
  }
  return true;
}

// Scene texts are single bytes as the project file stores them; a desktop entry must be
// UTF-8. Text that is already valid UTF-8 stays; otherwise each byte is read as Latin-1.
std::string AsUtf8(const std::string& Text) {
  if (ValidUtf8(Text)) return Text;
  std::string Out;
  for (char Ch : Text) {
    const unsigned char C = static_cast<unsigned char>(Ch);
    if (C < 0x80) {
      Out += Ch;
    } else {
      Out += static_cast<char>(0xC0 | (C >> 6));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Out;
}

// One line of text: control characters become spaces, runs of spaces one, none at the ends.
std::string OneLine(const std::string& Text) {
  std::string Out;
  for (char Ch : AsUtf8(Text)) {
    const unsigned char C = static_cast<unsigned char>(Ch);
    const bool Space = C < 0x20 || C == 0x7F || C == ' ';
    if (Space) {
      if (!Out.empty() && Out.back() != ' ') Out += ' ';
    } else {
      Out += Ch;
    }
  }
  while (!Out.empty() && Out.back() == ' ') Out.pop_back();
  return Out;
}

// A desktop entry's string value: the backslash is its escape character.
std::string EntryString(const std::string& Text) {
  std::string Out;
  for (char C : Text) {
    if (C == '\\') Out += "\\\\";
    else Out += C;
  }
  return Out;
}

// One argument of a desktop entry's Exec: quoted where it holds a reserved character, the
// quoted characters escaped, then '%' doubled and the string escaping applied on top.
std::string ExecArgument(const std::string& Arg) {
  bool Quote = Arg.empty();
  for (char C : Arg)
    if (std::string(" \t\n\"'\\><~|&;$*?#()`").find(C) != std::string::npos) Quote = true;
  std::string Quoted;
  if (Quote) Quoted += '"';
  for (char C : Arg) {
    if (Quote && (C == '"' || C == '`' || C == '$' || C == '\\')) Quoted += '\\';
    if (C == '%') Quoted += '%';
    Quoted += C;
  }
  if (Quote) Quoted += '"';
  return EntryString(Quoted);
}

// A command word for the shell XScreenSaver hands its programs to.
std::string ShellWord(const std::string& Word) {
  bool Plain = !Word.empty();
  for (char C : Word) Plain = Plain && (IsAsciiAlnum(C) || std::string("/._+-,:=@").find(C) != std::string::npos);
  if (Plain) return Word;
  std::string Out = "'";
  for (char C : Word) {
    if (C == '\'') Out += "'\\''";
    else Out += C;
  }
  return Out + "'";
}

bool StartsWith(const std::string& S, size_t At, const char* What) { return S.compare(At, std::string(What).size(), What) == 0; }

// The start of the line in Text whose key (after blanks) is Key, or npos.
size_t FindKeyLine(const std::string& Text, const char* Key) {
  for (size_t Line = 0; Line < Text.size();) {
    size_t At = Line;
    while (At < Text.size() && (Text[At] == ' ' || Text[At] == '\t')) ++At;
    if (StartsWith(Text, At, Key)) return Line;
    const size_t End = Text.find('\n', Line);
    if (End == std::string::npos) break;
    Line = End + 1;
  }
  return std::string::npos;
}

std::string ReadText(const std::string& Path, bool& Exists) {
  std::string Text;
  const qm::TSysReadResult R = qm::SysReadRegularFile(Path, MaxTextBytes, Text);
  Exists = R != qm::TSysReadResult::Missing;
  if (R == qm::TSysReadResult::Missing) return std::string();
  if (R != qm::TSysReadResult::Done) throw std::runtime_error("cannot read " + Path);
  return Text;
}

void WriteText(const std::string& Path, const std::string& Text, std::optional<uint32_t> Mode) {
  qm::TSysReplaceResult R = qm::SysReplaceFile(Path, Text, Mode);
  if (R == qm::TSysReplaceResult::UseInPlace && qm::SysWriteFileInPlace(Path, Text)) R = qm::TSysReplaceResult::Done;
  if (R != qm::TSysReplaceResult::Done) throw std::runtime_error("cannot write " + Path);
}

std::string Folder(const std::string& Path) { return Path.substr(0, Path.rfind('/')); }

// Makes Path's missing folders, parents first.
void MakeFolders(const std::string& Path) {
  if (Path.empty() || qm::SysFileKind(Path, true) == qm::TSysFileKind::Folder) return;
  MakeFolders(Folder(Path));
  std::string Error;
  if (!qm::SysMakeFolder(Path, false, &Error) && qm::SysFileKind(Path, true) != qm::TSysFileKind::Folder)
    throw std::runtime_error("cannot make the folder " + Path + ": " + Error);
}

// Removes Path's folder and its parents while they are empty, up to Stop (kept).
void RemoveEmptyFolders(std::string Path, const std::string& Stop) {
  while (Path.size() > Stop.size() && StartsWith(Path, 0, (Stop + "/").c_str())) {
    std::vector<std::string> Names;
    if (!qm::SysListFolder(Path, Names) || !Names.empty() || !qm::SysRemoveEmptyFolder(Path)) return;
    Path = Folder(Path);
  }
}

bool IsSaver(const std::string& Path) {
  int32_t Offset = 0, Count = 0;
  return qm::SysFileKind(Path, false) == qm::TSysFileKind::File && qm::FindPackage(Path, Offset, Count);
}

// An entry of ours names the program in its TryExec line.
bool IsOurEntry(const std::string& Path, const std::string& Program) {
  bool Exists = false;
  const std::string Text = ReadText(Path, Exists);
  return Exists && Text.find("\nTryExec=" + EntryString(Program) + "\n") != std::string::npos;
}

bool IsOurDescription(const std::string& Path) {
  bool Exists = false;
  const std::string Text = ReadText(Path, Exists);
  return Exists && Text.find(std::string("?>\n") + DescriptionMark + "\n") != std::string::npos;
}

// The programs line that runs Program, whatever its label; empty when there is none.
std::string FindProgramsLine(const std::string& Text, const std::string& Program) {
  const std::string Tail = "\" " + ShellWord(Program) + " -root \\n\\\n";
  for (size_t At = 0; At < Text.size();) {
    size_t End = Text.find('\n', At);
    End = End == std::string::npos ? Text.size() : End + 1;
    const std::string Line = Text.substr(At, End - At);
    if (StartsWith(Line, 0, "  \"") && Line.size() > Tail.size() + 3 &&
        Line.compare(Line.size() - Tail.size(), Tail.size(), Tail) == 0)
      return Line;
    At = End;
  }
  return std::string();
}

// The text an install gives ~/.xscreensaver: Before (the user's file, when there is one)
// with Line first in its programs list; where it has no list, the defaults' list is added,
// which is what XScreenSaver showed. Empty when neither has a list.
std::string WithProgramsLine(const std::optional<std::string>& Before, const std::string& Defaults,
                             const std::string& Line) {
  std::string After;
  if (Before && AddProgramsLine(*Before, Line, After)) return After;
  if (Defaults.empty()) return std::string();
  const std::string Base =
      Before ? *Before + (Before->empty() || Before->back() == '\n' ? "" : "\n") + Defaults : Defaults;
  AddProgramsLine(Base, Line, After);
  return After;
}

bool ValidName(const std::string& Name) {
  if (Name.size() <= std::string(Prefix).size() || Name.size() > MaxNameLength || !StartsWith(Name, 0, Prefix)) return false;
  for (char C : Name)
    if (!(IsAsciiAlnum(C) && !(C >= 'A' && C <= 'Z')) && C != '-') return false;
  return true;
}

}  // namespace

std::string InstalledName(const std::string& Title) {
  std::string Name = Prefix;
  const size_t Base = Name.size();
  for (char C : Title) {
    if (IsAsciiAlnum(C)) {
      Name += static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
    } else if (Name.size() > Base && Name.back() != '-') {
      Name += '-';
    }
    if (Name.size() >= MaxNameLength) break;
  }
  Name.resize(std::min(Name.size(), MaxNameLength));
  while (Name.size() > Base && Name.back() == '-') Name.pop_back();
  if (Name.size() == Base) Name += "scene";
  return Name;
}

std::string SaverDesktopEntry(const std::string& Title, const std::string& Description, const std::string& Program) {
  std::string Name = OneLine(Title);
  if (Name.empty()) Name = "Quillmere scene";
  const std::string Comment = OneLine(Description);
  std::string Entry = "[Desktop Entry]\nType=Application\nName=" + EntryString(Name) + "\n";
  // A comment that only repeats the name is no comment.
  if (!Comment.empty() && Comment != Name) Entry += "Comment=" + EntryString(Comment) + "\n";
  Entry += "TryExec=" + EntryString(Program) + "\n";
  Entry += "Exec=" + ExecArgument(Program) + " -root\n";
  Entry += "StartupNotify=false\nTerminal=false\n";
  // Screensaver is a reserved category: it needs the desktops that define it named.
  Entry += "Categories=Screensaver;\nOnlyShowIn=MATE;XFCE;\n";
  return Entry;
}

std::string XScreenSaverDescription(const std::string& Name, const std::string& Title, const std::string& Description) {
  auto Escaped = [](const std::string& Text) {
    std::string Out;
    for (char Ch : AsUtf8(Text)) {
      const unsigned char C = static_cast<unsigned char>(Ch);
      if (Ch == '&') Out += "&amp;";
      else if (Ch == '<') Out += "&lt;";
      else if (Ch == '>') Out += "&gt;";
      else if (Ch == '"') Out += "&quot;";
      else if (Ch == '\n' || C >= 0x20) Out += Ch;  // XML 1.0 allows no other control character
    }
    return Out;
  };
  std::string Label = OneLine(Title);
  if (Label.empty()) Label = "Quillmere scene";
  std::string Text;
  for (char C : Description)
    if (C != '\r') Text += C;
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' ')) Text.pop_back();
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + DescriptionMark + "\n<screensaver name=\"" +
         Escaped(Name) + "\" _label=\"" + Escaped(Label) + "\">\n  <command arg=\"-root\"/>\n  <_description>\n" +
         (Text.empty() ? "" : Escaped(Text) + "\n\n") +
         "A Quillmere scene: the program carries its own scene, and runs with its default settings.\n"
         "  </_description>\n</screensaver>\n";
}

std::string XScreenSaverProgramsLine(const std::string& Title, const std::string& Program) {
  // The label sits between double quotes in a resource value: no quote, no backslash.
  std::string Label;
  for (char C : OneLine(Title))
    if (C != '"' && C != '\\') Label += C;
  if (Label.empty()) Label = "Quillmere scene";
  return "  \"" + Label + "\" " + ShellWord(Program) + " -root \\n\\\n";
}

bool AddProgramsLine(const std::string& Text, const std::string& Line, std::string& Result) {
  const size_t Start = FindKeyLine(Text, "programs:");
  if (Start == std::string::npos) return false;
  size_t End = Text.find('\n', Start);
  if (End == std::string::npos) End = Text.size();
  if (End > Start && Text[End - 1] == '\\') {
    // The list goes on below its key: the new line comes first.
    const size_t At = End < Text.size() ? End + 1 : End;
    Result = Text.substr(0, At) + (End < Text.size() ? "" : "\n") + Line + Text.substr(At);
    return true;
  }
  // The list starts on the key's own line: it moves below the new one.
  const size_t Value = Text.find(':', Start) + 1;
  size_t Rest = Value;
  while (Rest < End && (Text[Rest] == ' ' || Text[Rest] == '\t')) ++Rest;
  Result = Text.substr(0, Value) + "\t\\\n" + Line + (Rest < End ? "\t\t" : "") + Text.substr(Rest);
  return true;
}

bool RemoveProgramsLine(const std::string& Text, const std::string& Line, std::string& Result) {
  bool Found = false;
  Result.clear();
  size_t At = 0;
  while (At < Text.size()) {
    size_t End = Text.find('\n', At);
    End = End == std::string::npos ? Text.size() : End + 1;
    if (Text.compare(At, End - At, Line) == 0) Found = true;
    else Result.append(Text, At, End - At);
    At = End;
  }
  return Found;
}

std::string ProgramsFromDefaults(const std::string& AppDefaults) {
  const size_t Start = FindKeyLine(AppDefaults, "*programs:");
  if (Start == std::string::npos) return std::string();
  size_t At = Start;
  while (At < AppDefaults.size() && AppDefaults[At] != '*') ++At;
  // The resource ends at the first line that does not go on.
  size_t End = At;
  for (;;) {
    const size_t Eol = AppDefaults.find('\n', End);
    if (Eol == std::string::npos) {
      End = AppDefaults.size();
      break;
    }
    End = Eol + 1;
    if (Eol == 0 || AppDefaults[Eol - 1] != '\\') break;
  }
  std::string Text = AppDefaults.substr(At + 1, End - At - 1);
  if (Text.empty() || Text.back() != '\n') Text += '\n';
  return Text;
}

TInstallPlaces InstallPlaces(const std::string& Name, const TInstallOptions& Options) {
  TInstallPlaces P;
  if (Options.System) {
    // mate-screensaver and xfce4-screensaver run programs only from XScreenSaver's folders
    // (or their own).
    P.Installed = "/usr/libexec/xscreensaver/" + Name;
    P.Program = Options.DestDir + P.Installed;
    P.Entry = Options.DestDir + "/usr/local/share/applications/screensavers/" + Name + ".desktop";
    // XScreenSaver's settings read descriptions from this folder alone.
    P.Description = Options.DestDir + "/usr/share/xscreensaver/config/" + Name + ".xml";
  } else {
    // No desktop entry: mate-screensaver and xfce4-screensaver refuse a program in a home.
    P.Program = Options.Home + "/.local/libexec/quillmere/" + Name;
    P.Installed = P.Program;
    P.XScreenSaver = Options.Home + "/.xscreensaver";
    P.Backup = Options.Home + "/.xscreensaver.before-" + Name;
  }
  return P;
}

std::vector<TInstalledSaver> InstalledSavers(const TInstallOptions& Options) {
  std::vector<TInstalledSaver> Found;
  for (const bool System : {false, true}) {
    if (!System && Options.Home.empty()) continue;
    TInstallOptions Where = Options;
    Where.System = System;
    const std::string Dir = Folder(InstallPlaces("quillmere-", Where).Program);
    std::vector<std::string> Names;
    if (!qm::SysListFolder(Dir, Names)) continue;  // a folder that is not there holds none
    std::sort(Names.begin(), Names.end());
    for (const std::string& Name : Names) {
      // The hosts' own savers share the system folder; ours carry the prefix and a scene.
      if (!ValidName(Name)) continue;
      TInstalledSaver Saver{Name, "", System, Dir + "/" + Name};
      if (!IsSaver(Saver.Program)) continue;
      qm::TProject Project;
      std::string Error;
      if (LoadPackagedProject(Saver.Program, Project, Error)) Saver.Title = Project.Title;
      Found.push_back(std::move(Saver));
    }
  }
  return Found;
}

std::string InstallSaver(const std::string& Saver, const TInstallOptions& Options, std::string& Report) {
  if (!Options.System && Options.Home.empty()) throw std::runtime_error("no home folder (HOME is not set)");
  qm::TProject Project;
  std::string Error;
  if (!IsSaver(Saver)) throw std::runtime_error(Saver + " is no saver: it carries no scene");
  if (!LoadPackagedProject(Saver, Project, Error)) throw std::runtime_error(Saver + ": " + Error);
  const std::string Name = InstalledName(Project.Title);
  const TInstallPlaces P = InstallPlaces(Name, Options);
  // Nothing that is not ours is replaced: a program there must be a saver, an entry one that
  // names it.
  if (qm::SysFileKind(P.Program, false) != qm::TSysFileKind::Missing && !IsSaver(P.Program))
    throw std::runtime_error(P.Program + " exists and is not a saver installed by qzscene; nothing was changed");
  if (!P.Entry.empty() && qm::SysFileKind(P.Entry, false) != qm::TSysFileKind::Missing && !IsOurEntry(P.Entry, P.Installed))
    throw std::runtime_error(P.Entry + " exists and was not installed by qzscene; nothing was changed");
  if (!P.Description.empty() && qm::SysFileKind(P.Description, false) != qm::TSysFileKind::Missing &&
      !IsOurDescription(P.Description))
    throw std::runtime_error(P.Description + " exists and was not installed by qzscene; nothing was changed");

  std::string Bytes;
  if (qm::SysReadRegularFile(Saver, MaxSaverBytes, Bytes) != qm::TSysReadResult::Done)
    throw std::runtime_error("cannot read " + Saver);
  // The user's file is read and its new text made before anything is written.
  const std::string Line = XScreenSaverProgramsLine(Project.Title, P.Installed);
  std::optional<std::string> Before;
  std::string After;
  if (!Options.System) {
    bool Exists = false, HasDefaults = false;
    const std::string Text = ReadText(P.XScreenSaver, Exists);
    if (Exists) Before = Text;
    After = WithProgramsLine(Before, ProgramsFromDefaults(ReadText(Options.AppDefaults, HasDefaults)), Line);
  }
  MakeFolders(Folder(P.Program));
  WriteText(P.Program, Bytes, 0755);
  Report += "program: " + P.Program + "\n";
  if (Options.System) {
    MakeFolders(Folder(P.Entry));
    WriteText(P.Entry, SaverDesktopEntry(Project.Title, Project.Description, P.Installed), 0644);
    Report += "desktop entry: " + P.Entry + "\n";
    MakeFolders(Folder(P.Description));
    WriteText(P.Description, XScreenSaverDescription(Name, Project.Title, Project.Description), 0644);
    Report += "XScreenSaver's description: " + P.Description + "\n";
    return Name;
  }
  Report += "MATE and Xfce: they run savers only from their system folders; install with --system for them\n";
  Report += "XScreenSaver's settings: they read descriptions only from their system folder, so they show none "
            "for this saver; --system gives it one\n";

  if (Before && Before->find(Line) != std::string::npos) {
    Report += "XScreenSaver: already listed in " + P.XScreenSaver + "\n";
  } else if (After.empty()) {
    Report += "XScreenSaver: no programs list here nor in " + Options.AppDefaults + "; " + P.XScreenSaver +
              " left alone\n";
  } else if (Before) {
    if (qm::SysFileKind(P.Backup, false) == qm::TSysFileKind::Missing) WriteText(P.Backup, *Before, 0600);
    WriteText(P.XScreenSaver, After, std::nullopt);
    Report += "XScreenSaver: listed in " + P.XScreenSaver + " (the old file kept as " + P.Backup + ")\n";
  } else {
    WriteText(P.XScreenSaver, After, 0644);
    Report += "XScreenSaver: listed in a new " + P.XScreenSaver + " with XScreenSaver's own savers\n";
  }
  return Name;
}

void UninstallSaver(const std::string& Name, const TInstallOptions& Options, std::string& Report) {
  if (!ValidName(Name)) throw std::runtime_error("'" + Name + "' is no installed name (quillmere-...)");
  if (!Options.System && Options.Home.empty()) throw std::runtime_error("no home folder (HOME is not set)");
  const TInstallPlaces P = InstallPlaces(Name, Options);
  bool Any = false;
  if (!P.Entry.empty() && IsOurEntry(P.Entry, P.Installed)) {
    if (!qm::SysDeleteFile(P.Entry)) throw std::runtime_error("cannot remove " + P.Entry);
    Report += "removed " + P.Entry + "\n";
    Any = true;
  }
  if (!P.Description.empty() && IsOurDescription(P.Description)) {
    if (!qm::SysDeleteFile(P.Description)) throw std::runtime_error("cannot remove " + P.Description);
    Report += "removed " + P.Description + "\n";
    Any = true;
  }
  if (!Options.System) {
    bool Exists = false, HasBackup = false, HasDefaults = false;
    const std::string Now = ReadText(P.XScreenSaver, Exists);
    const std::string Backup = ReadText(P.Backup, HasBackup);
    const std::string Defaults = ProgramsFromDefaults(ReadText(Options.AppDefaults, HasDefaults));
    const std::string Line = FindProgramsLine(Now, P.Installed);
    std::string Without;
    if (Exists && !Line.empty() && RemoveProgramsLine(Now, Line, Without)) {
      // Untouched since the install: back to the old file byte for byte (or to none).
      const bool Untouched =
          WithProgramsLine(HasBackup ? std::optional<std::string>(Backup) : std::nullopt, Defaults, Line) == Now;
      if (Untouched && !HasBackup) {
        qm::SysDeleteFile(P.XScreenSaver);
        Report += "removed " + P.XScreenSaver + " (made by the install)\n";
      } else {
        WriteText(P.XScreenSaver, Untouched ? Backup : Without, std::nullopt);
        Report += "taken off the programs list of " + P.XScreenSaver + "\n";
      }
      Any = true;
    }
    if (HasBackup) {
      qm::SysDeleteFile(P.Backup);
      Report += "removed " + P.Backup + "\n";
      Any = true;
    }
  }
  if (IsSaver(P.Program)) {
    if (!qm::SysDeleteFile(P.Program)) throw std::runtime_error("cannot remove " + P.Program);
    Report += "removed " + P.Program + "\n";
    Any = true;
  }
  if (!Options.System) {
    RemoveEmptyFolders(Folder(P.Program), Options.Home);
  }
  if (!Any) throw std::runtime_error(Name + " is not installed" + (Options.System ? " for everyone" : " for this user"));
}

}  // namespace qzscene
