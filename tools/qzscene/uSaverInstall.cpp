#include "uSaverInstall.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "config/uSettings.h"
#include "package/uProjectExtractor.h"
#include "project/uQZProject.h"
#include "project/uSceneSetup.h"
#include "sys/uSysFiles.h"
#include "uToolCommon.h"

namespace qzscene {

namespace {

constexpr char Prefix[] = "quillmere-";
constexpr size_t MaxNameLength = 64;
// The first line after the XML declaration of a description qzscene wrote: only such a file
// is replaced or removed.
constexpr char DescriptionMark[] = "<!-- installed by qzscene -->";
// A saver is a program with a scene, whose music may be up to 2 GB; it streams through.
constexpr int64_t MaxSaverBytes = int64_t(4) << 30;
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

std::string Folder(const std::string& Path) { return Path.substr(0, Path.rfind('/')); }

// The folder the files of an install lie below, held open: every file is reached through it,
// never by its path again, and a link on the way is followed only when it is the running
// user's or root's (TSysFolder's rule).
struct TBase {
  std::unique_ptr<qm::TSysFolder> Dir;
  std::string Path;
  // Full (a path under the base) as a name below it.
  std::string Below(const std::string& Full) const {
    size_t At = Path.size();
    while (At < Full.size() && Full[At] == '/') ++At;
    return Full.substr(At);
  }
};

// For everyone: the root (or the current folder, for a relative staging root). For the user:
// the home, which must be the running user's own, so that root given another user's HOME
// (sudo -E) never works among the files and links that user controls.
TBase OpenBase(const TInstallOptions& Options, const TInstallPlaces& P) {
  TBase B;
  std::string Error;
  if (Options.System) {
    const bool Absolute = !P.Program.empty() && P.Program[0] == '/';
    const std::string Top(Absolute ? "/" : ".");
    if (Absolute) B.Path = Top;
    B.Dir = qm::TSysFolder::Open(Top, &Error);
    if (!B.Dir) throw std::runtime_error("cannot open " + Top + ": " + Error);
    return B;
  }
  // The home goes into ~/.xscreensaver as part of a command line: a line break or another
  // control character there would make an entry nobody could find again.
  bool Plain = !Options.Home.empty() && Options.Home[0] == '/';
  for (char C : Options.Home) Plain = Plain && static_cast<unsigned char>(C) >= 0x20 && C != 0x7F;
  if (!Plain)
    throw std::runtime_error("the home folder '" + Options.Home +
                             "' (HOME) is no absolute path or holds a control character; nothing was changed");
  B.Path = Options.Home;
  B.Dir = qm::TSysFolder::Open(Options.Home, &Error);
  if (!B.Dir) throw std::runtime_error("cannot open the home folder " + Options.Home + ": " + Error);
  if (!B.Dir->OwnedByUser())
    throw std::runtime_error("the home folder " + Options.Home +
                             " belongs to another user: run qzscene as that user, or use --system for everyone");
  return B;
}

std::string ReadText(const TBase& B, const std::string& Path, bool& Exists) {
  std::string Text, Error;
  const qm::TSysReadResult R = B.Dir->ReadFile(B.Below(Path), MaxTextBytes, Text, &Error);
  Exists = R != qm::TSysReadResult::Missing;
  if (R == qm::TSysReadResult::Missing) return std::string();
  if (R == qm::TSysReadResult::TooLarge)
    throw std::runtime_error(Path + " is too large (over " + std::to_string(MaxTextBytes >> 20) + " MB); it was left alone");
  if (R == qm::TSysReadResult::NotRegular) throw std::runtime_error(Path + " is not a regular file; it was left alone");
  if (R != qm::TSysReadResult::Done) throw std::runtime_error("cannot read " + Path + (Error.empty() ? "" : ": " + Error));
  return Text;
}

// A file the user made read-only is theirs to keep as it is, root's run included.
void RequireWritable(const TBase& B, const std::string& Path) {
  if (!B.Dir->MayWrite(B.Below(Path)))
    throw std::runtime_error(Path + " is read-only (or may not be written); it was left alone and nothing was changed");
}

void WriteText(const TBase& B, const std::string& Path, const std::string& Text, std::optional<uint32_t> Mode) {
  std::string Error;
  if (!B.Dir->WriteFile(B.Below(Path), Text, Mode, &Error))
    throw std::runtime_error("cannot write " + Path + (Error.empty() ? "" : ": " + Error));
}

// Makes Path's missing folders, parents first.
void MakeFolders(const TBase& B, const std::string& Path) {
  std::string Error;
  if (!B.Dir->OpenFolder(B.Below(Path), true, &Error))
    throw std::runtime_error("cannot make the folder " + Path + ": " + Error);
}

// Removes Path's folder and its parents while they are empty, up to the base (kept).
void RemoveEmptyFolders(const TBase& B, std::string Path) {
  while (Path.size() > B.Path.size() && StartsWith(Path, 0, (B.Path + "/").c_str()) &&
         B.Dir->RemoveEmptyFolder(B.Below(Path)))
    Path = Folder(Path);
}

bool IsSaver(const std::string& Path) {
  int32_t Offset = 0, Count = 0;
  return qm::SysFileKind(Path, false) == qm::TSysFileKind::File && qm::FindPackage(Path, Offset, Count);
}

// The installed saver at Path, opened through the base folder; nullptr when it is no file
// that can be read.
TOpenFile OpenInstalled(const TBase& B, const std::string& Path, int64_t& Size) {
  qm::TSysReadResult R = qm::TSysReadResult::Failed;
  return TOpenFile(B.Dir->OpenFile(B.Below(Path), MaxSaverBytes, R, Size));
}

bool IsSaver(const TBase& B, const std::string& Path) {
  int64_t Size = 0;
  int32_t Offset = 0, Count = 0;
  const TOpenFile File = OpenInstalled(B, Path, Size);
  return File && qm::FindPackageIn(File.get(), Offset, Count);
}

// The title of the scene the installed saver at Path carries, read from a private copy: the
// installed file itself is reached only through the opened folder. Empty when its scene
// cannot be read.
std::optional<std::string> SceneTitle(const TBase& B, const std::string& Path) {
  int64_t Size = 0;
  const TOpenFile File = OpenInstalled(B, Path, Size);
  if (!File) return std::nullopt;
  std::string Folder;
  try {
    Folder = MakePrivateTempFolder();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::optional<std::string> Title;
  const std::string Copy = Folder + "installed";
  try {
    const auto Fill = [&](qm::TSysFileSink& Sink) { return PutFileBytes(File.get(), Size, Sink, Path); };
    if (qm::SysReplaceFile(Copy, Fill, 0600) == qm::TSysReplaceResult::Done) {
      qm::TProject Project;
      std::string Error;
      if (LoadPackagedProject(Copy, Project, Error)) Title = Project.Title;
    }
  } catch (const std::runtime_error&) {
    // A saver that cannot be read whole has no title to compare: the caller says "unreadable".
  }
  qm::RemoveSceneFolder(Folder);
  return Title;
}

// An entry of ours names the program in its TryExec line.
bool IsOurEntry(const TBase& B, const std::string& Path, const std::string& Program) {
  bool Exists = false;
  const std::string Text = ReadText(B, Path, Exists);
  return Exists && Text.find("\nTryExec=" + EntryString(Program) + "\n") != std::string::npos;
}

// A description qzscene wrote carries its mark right after the XML declaration.
bool IsOurDescription(const TBase& B, const std::string& Path) {
  bool Exists = false;
  const std::string Text = ReadText(B, Path, Exists);
  return Exists && Text.find(std::string("?>\n") + DescriptionMark + "\n") != std::string::npos;
}

// The first word of a shell command, its quotes taken off.
std::string FirstShellWord(const std::string& Command) {
  std::string Word;
  char Quote = 0;
  for (size_t I = 0; I < Command.size(); ++I) {
    const char C = Command[I];
    if (Quote) {
      if (C == Quote) Quote = 0;
      else if (Quote == '"' && C == '\\' && I + 1 < Command.size()) Word += Command[++I];
      else Word += C;
    } else if (C == '\'' || C == '"') {
      Quote = C;
    } else if (C == '\\' && I + 1 < Command.size()) {
      Word += Command[++I];
    } else if (C == ' ' || C == '\t') {
      break;
    } else {
      Word += C;
    }
  }
  return Word;
}

// Whether an entry of the programs list (its text with the line continuations joined) runs
// Program: after an optional '-' (disabled), visual ("GL:") and quoted label, the command's
// first word.
bool EntryRuns(const std::string& Entry, const std::string& Program) {
  size_t At = 0;
  auto Blanks = [&] {
    while (At < Entry.size() && (Entry[At] == ' ' || Entry[At] == '\t')) ++At;
  };
  Blanks();
  if (At < Entry.size() && Entry[At] == '-') ++At;
  Blanks();
  size_t Word = At;
  while (Word < Entry.size() && (IsAsciiAlnum(Entry[Word]) || Entry[Word] == '-' || Entry[Word] == '_')) ++Word;
  if (Word > At && Word < Entry.size() && Entry[Word] == ':') {
    At = Word + 1;
    Blanks();
  }
  if (At < Entry.size() && Entry[At] == '"') {
    const size_t Close = Entry.find('"', At + 1);
    if (Close == std::string::npos) return false;
    At = Close + 1;
    Blanks();
  }
  return FirstShellWord(Entry.substr(At)) == Program;
}

// Where the programs list of Text holds the entry that runs Program, in whatever form
// XScreenSaver wrote it when it saved its settings: Line is the entry's own lines (from the
// start of its first line up to the line break after its "\n\"), and [CutFrom, CutTo) what
// goes with it, so that the list stays well formed.
struct TFoundEntry {
  std::string Line;
  size_t CutFrom = 0, CutTo = 0;
};
std::optional<TFoundEntry> FindProgramsEntry(const std::string& Text, const std::string& Program) {
  const size_t Key = FindKeyLine(Text, "programs:");
  if (Key == std::string::npos) return std::nullopt;
  const size_t Value = Text.find(':', Key) + 1;
  size_t PrevEnd = Value;  // just past the previous entry's "\n"
  size_t Start = Value;    // where this entry's text starts
  std::string Entry;
  // The start of the line the entry's first character stands on, when only blanks come before it.
  auto LineStart = [&](size_t From) {
    size_t At = From;
    while (At < Text.size() && (Text[At] == ' ' || Text[At] == '\t' || (Text[At] == '\\' && At + 1 < Text.size() && Text[At + 1] == '\n')))
      At += Text[At] == '\\' ? 2 : 1;
    size_t Line = At;
    while (Line > From && Text[Line - 1] != '\n') --Line;
    return Line > Value && Text[Line - 1] == '\n' ? Line : From;
  };
  for (size_t I = Value; I <= Text.size(); ++I) {
    const bool End = I == Text.size() || Text[I] == '\n';
    const bool Escape = !End && Text[I] == '\\' && I + 1 < Text.size();
    if (Escape && Text[I + 1] == '\n') {
      ++I;  // the value goes on on the next line
      continue;
    }
    if (End || (Escape && Text[I + 1] == 'n')) {
      const size_t TermEnd = End ? I : I + 2;
      // The list goes on after this entry when its "\n" is followed by a continuation.
      size_t After = TermEnd;
      while (After < Text.size() && (Text[After] == ' ' || Text[After] == '\t')) ++After;
      const bool GoesOn = !End && After + 1 < Text.size() && Text[After] == '\\' && Text[After + 1] == '\n';
      if (EntryRuns(Entry, Program)) {
        TFoundEntry F;
        F.CutFrom = LineStart(Start);
        F.CutTo = GoesOn ? After + 2 : TermEnd;
        F.Line = Text.substr(F.CutFrom, (GoesOn ? After + 2 : std::min(TermEnd + 1, Text.size())) - F.CutFrom);
        // The last entry goes with the continuation that led to it, so that the one before
        // it becomes the last.
        if (!GoesOn) F.CutFrom = PrevEnd;
        return F;
      }
      if (End || !GoesOn) return std::nullopt;
      PrevEnd = TermEnd;
      Start = After + 2;
      I = After + 1;
      Entry.clear();
      continue;
    }
    Entry += Text[I];
    if (Escape) Entry += Text[++I];
  }
  return std::nullopt;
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
  // FNV-1a of the title's bytes as the scene stores them, folded to 24 bits: the same on every
  // system and in every version, so a saver is always found again under its name.
  uint32_t Hash = 2166136261u;
  for (char C : Title) Hash = (Hash ^ static_cast<unsigned char>(C)) * 16777619u;
  Hash = (Hash >> 24) ^ (Hash & 0xFFFFFFu);
  char Tag[8];
  std::snprintf(Tag, sizeof Tag, "-%06x", static_cast<unsigned>(Hash));
  std::string Name = Prefix;
  const size_t Base = Name.size();
  const size_t Room = MaxNameLength - std::string(Tag).size();
  for (char C : Title) {
    if (Name.size() >= Room) break;
    if (IsAsciiAlnum(C)) {
      Name += static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
    } else if (Name.size() > Base && Name.back() != '-') {
      Name += '-';
    }
  }
  while (Name.size() > Base && Name.back() == '-') Name.pop_back();
  if (Name.size() == Base) Name += "scene";
  return Name + Tag;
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
  // Opened once and copied from the open file, in pieces: a saver may be hundreds of megabytes.
  qm::TSysReadResult Read = qm::TSysReadResult::Failed;
  int64_t SaverSize = 0;
  int32_t PackageAt = 0, Count = 0;
  const TOpenFile SaverFile(qm::SysOpenRegularFile(Saver, MaxSaverBytes, Read, SaverSize));
  if (!SaverFile) throw std::runtime_error("cannot read " + Saver);
  if (!qm::FindPackageIn(SaverFile.get(), PackageAt, Count))
    throw std::runtime_error(Saver + " is no saver: it carries no scene");
  if (!LoadPackagedProject(Saver, Project, Error)) throw std::runtime_error(Saver + ": " + Error);
  const std::string Name = InstalledName(Project.Title);
  const TInstallPlaces P = InstallPlaces(Name, Options);
  const TBase B = OpenBase(Options, P);
  // Nothing that is not ours is replaced: a program there must be a saver, an entry one that
  // names it.
  if (B.Dir->Kind(B.Below(P.Program)) == qm::TSysFileKind::Other) {
    std::string Bytes, Why;
    if (B.Dir->ReadFile(B.Below(P.Program), 0, Bytes, &Why) == qm::TSysReadResult::Failed && !Why.empty())
      throw std::runtime_error("cannot reach " + P.Program + ": " + Why + "; nothing was changed");
  }
  if (B.Dir->Kind(B.Below(P.Program)) != qm::TSysFileKind::Missing && !IsSaver(B, P.Program))
    throw std::runtime_error(P.Program + " exists and is not a saver installed by qzscene; nothing was changed");
  // A saver there of another scene is another user's choice of saver, which an install of a
  // title that happens to give the same name must not silently take over.
  if (!Options.Replace && B.Dir->Kind(B.Below(P.Program)) != qm::TSysFileKind::Missing) {
    const std::optional<std::string> Title = SceneTitle(B, P.Program);
    if (Title != Project.Title)
      throw std::runtime_error(P.Program + " is installed with another scene" +
                               (Title ? " (\"" + OneLine(*Title) + "\")" : std::string(" (unreadable)")) +
                               "; nothing was changed (use --replace to replace it)");
  }
  if (!P.Entry.empty() && B.Dir->Kind(B.Below(P.Entry)) != qm::TSysFileKind::Missing &&
      !IsOurEntry(B, P.Entry, P.Installed))
    throw std::runtime_error(P.Entry + " exists and was not installed by qzscene; nothing was changed");
  if (!P.Description.empty() && B.Dir->Kind(B.Below(P.Description)) != qm::TSysFileKind::Missing &&
      !IsOurDescription(B, P.Description))
    throw std::runtime_error(P.Description + " exists and was not installed by qzscene; nothing was changed");

  // The user's file is read and its new text made before anything is written.
  const std::string Line = XScreenSaverProgramsLine(Project.Title, P.Installed);
  std::optional<std::string> Before;
  std::string After;
  if (!Options.System) {
    bool Exists = false, HasDefaults = false;
    const std::string Text = ReadText(B, P.XScreenSaver, Exists);
    if (Exists) Before = Text;
    if (Exists) RequireWritable(B, P.XScreenSaver);
    After = WithProgramsLine(Before, ProgramsFromDefaults(ReadText(Options.AppDefaults, HasDefaults)), Line);
  }
  MakeFolders(B, Folder(P.Program));
  {
    std::string Why;
    const auto Fill = [&](qm::TSysFileSink& Sink) { return PutFileBytes(SaverFile.get(), SaverSize, Sink, Saver); };
    if (!B.Dir->WriteFile(B.Below(P.Program), Fill, 0755, &Why))
      throw std::runtime_error("cannot write " + P.Program + (Why.empty() ? "" : ": " + Why));
  }
  Report += "program: " + P.Program + "\n";
  if (Options.System) {
    MakeFolders(B, Folder(P.Entry));
    WriteText(B, P.Entry, SaverDesktopEntry(Project.Title, Project.Description, P.Installed), 0644);
    Report += "desktop entry: " + P.Entry + "\n";
    MakeFolders(B, Folder(P.Description));
    WriteText(B, P.Description, XScreenSaverDescription(Name, Project.Title, Project.Description), 0644);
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
    if (B.Dir->Kind(B.Below(P.Backup)) == qm::TSysFileKind::Missing) WriteText(B, P.Backup, *Before, 0600);
    WriteText(B, P.XScreenSaver, After, std::nullopt);
    Report += "XScreenSaver: listed in " + P.XScreenSaver + " (the old file kept as " + P.Backup + ")\n";
  } else {
    WriteText(B, P.XScreenSaver, After, 0644);
    Report += "XScreenSaver: listed in a new " + P.XScreenSaver + " with XScreenSaver's own savers\n";
  }
  return Name;
}

void UninstallSaver(const std::string& Name, const TInstallOptions& Options, std::string& Report) {
  if (!ValidName(Name)) throw std::runtime_error("'" + Name + "' is no installed name (quillmere-...)");
  if (!Options.System && Options.Home.empty()) throw std::runtime_error("no home folder (HOME is not set)");
  const TInstallPlaces P = InstallPlaces(Name, Options);
  const TBase B = OpenBase(Options, P);
  bool Any = false;
  if (!P.Entry.empty() && IsOurEntry(B, P.Entry, P.Installed)) {
    if (!B.Dir->RemoveFile(B.Below(P.Entry))) throw std::runtime_error("cannot remove " + P.Entry);
    Report += "removed " + P.Entry + "\n";
    Any = true;
  }
  if (!P.Description.empty() && IsOurDescription(B, P.Description)) {
    if (!B.Dir->RemoveFile(B.Below(P.Description))) throw std::runtime_error("cannot remove " + P.Description);
    Report += "removed " + P.Description + "\n";
    Any = true;
  }
  if (!Options.System) {
    bool Exists = false, HasBackup = false, HasDefaults = false;
    const std::string Now = ReadText(B, P.XScreenSaver, Exists);
    const std::string Backup = ReadText(B, P.Backup, HasBackup);
    const std::string Defaults = ProgramsFromDefaults(ReadText(Options.AppDefaults, HasDefaults));
    const std::optional<TFoundEntry> Found = Exists ? FindProgramsEntry(Now, P.Installed) : std::nullopt;
    if (Found) RequireWritable(B, P.XScreenSaver);
    if (Found) {
      const std::string Without = Now.substr(0, Found->CutFrom) + Now.substr(Found->CutTo);
      // Untouched since the install: back to the old file byte for byte (or to none).
      const bool Untouched =
          WithProgramsLine(HasBackup ? std::optional<std::string>(Backup) : std::nullopt, Defaults, Found->Line) == Now;
      if (Untouched && !HasBackup) {
        B.Dir->RemoveFile(B.Below(P.XScreenSaver));
        Report += "removed " + P.XScreenSaver + " (made by the install)\n";
      } else {
        WriteText(B, P.XScreenSaver, Untouched ? Backup : Without, std::nullopt);
        Report += "taken off the programs list of " + P.XScreenSaver + "\n";
      }
      Any = true;
      if (HasBackup) {
        B.Dir->RemoveFile(B.Below(P.Backup));
        Report += "removed " + P.Backup + "\n";
      }
    } else if (Exists || HasBackup) {
      // The old file is all the user has to go back to by hand.
      Report += "XScreenSaver: no entry running " + P.Installed + " found in " + P.XScreenSaver +
                (Now.find(P.Installed) != std::string::npos ? " (it is named there: take it off the programs list by hand)" : "") +
                (HasBackup ? "; " + P.Backup + " kept" : "") + "\n";
    }
  }
  // The saver's settings, beside it where the user may write (GetSettingsFiles), go with it.
  const std::string Settings = qm::GetSettingsFileName(P.Program);
  if (!Options.System && B.Dir->Kind(B.Below(Settings)) == qm::TSysFileKind::File && IsSaver(B, P.Program)) {
    if (!B.Dir->RemoveFile(B.Below(Settings))) throw std::runtime_error("cannot remove " + Settings);
    Report += "removed " + Settings + "\n";
  }
  if (IsSaver(B, P.Program)) {
    if (!B.Dir->RemoveFile(B.Below(P.Program))) throw std::runtime_error("cannot remove " + P.Program);
    Report += "removed " + P.Program + "\n";
    Any = true;
  }
  if (!Options.System) {
    RemoveEmptyFolders(B, Folder(P.Program));
  }
  if (!Any) throw std::runtime_error(Name + " is not installed" + (Options.System ? " for everyone" : " for this user"));
}

}  // namespace qzscene
