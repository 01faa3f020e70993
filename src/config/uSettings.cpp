#include "config/uSettings.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "base/uIniStore.h"
#include "base/uPaths.h"
#include "sys/uSysFiles.h"

namespace qm {

namespace {

const char* const ConfigSection = "Config";

// Far more than five keys and any comments need; a larger file is not ours to read.
constexpr int64_t MaxSettingsBytes = 1 << 20;

bool ReadWholeFile(const std::string& FileName, std::string& Text) {
  return SysReadRegularFile(FileName, MaxSettingsBytes, Text) == TSysReadResult::Done;
}

// Lines keep their own line ends so that lines we do not touch are written back exactly.
std::vector<std::string> SplitKeepingEnds(const std::string& Text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < Text.size()) {
    size_t nl = Text.find('\n', pos);
    size_t end = nl == std::string::npos ? Text.size() : nl + 1;
    lines.push_back(Text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::string_view StripEnd(std::string_view Line) {
  while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.remove_suffix(1);
  return Line;
}

// A section header's name, or nothing when Line is not one.
std::optional<std::string_view> SectionName(std::string_view Line) {
  std::string_view t = TrimIni(Line);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return TrimIni(t.substr(1, t.size() - 2));
  return std::nullopt;
}

// The key of a key=value line, or nothing.
std::optional<std::string_view> KeyOf(std::string_view Line) {
  std::string_view t = TrimIni(Line);
  if (t.empty() || t[0] == ';') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return TrimIni(t.substr(0, eq));
}

// The value of Key in Section of the INI text, or Default.
std::string ProfileStringOf(const std::string& Text, std::string_view Section, std::string_view Key,
                            std::string_view Default) {
  bool inSection = false;
  for (const std::string& raw : SplitKeepingEnds(Text)) {
    std::string_view line = StripEnd(raw);
    if (auto name = SectionName(line)) {
      inSection = SameTextAscii(*name, Section);
      continue;
    }
    if (!inSection) continue;
    if (auto key = KeyOf(line); key && SameTextAscii(*key, Key)) {
      std::string_view t = TrimIni(line);
      return std::string(TrimIni(t.substr(t.find('=') + 1)));
    }
  }
  return std::string(Default);
}

int32_t ReadIntegerKey(const std::string& Text, std::string_view Key, int32_t Default) {
  return ParseSettingsInteger(ProfileStringOf(Text, ConfigSection, Key, "")).value_or(Default);
}

bool ReadBoolKey(const std::string& Text, std::string_view Key, bool Default) {
  return ReadIntegerKey(Text, Key, Default ? 1 : 0) != 0;
}

// Sets Key in Section of the line list, in place when present, else at the end of the
// section (or of a new section at the end of the file).
void SetValue(std::vector<std::string>& Lines, std::string_view Section, std::string_view Key, const std::string& Value) {
  const std::string newLine = std::string(Key) + "=" + Value + "\r\n";
  bool inSection = false;
  size_t insertAt = std::string::npos;
  for (size_t i = 0; i < Lines.size(); ++i) {
    std::string_view line = StripEnd(Lines[i]);
    if (auto name = SectionName(line)) {
      if (inSection) break;
      inSection = SameTextAscii(*name, Section);
      if (inSection) insertAt = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (auto key = KeyOf(line)) {
      if (SameTextAscii(*key, Key)) {
        std::string end = Lines[i].substr(line.size());
        Lines[i] = std::string(Key) + "=" + Value + (end.empty() ? std::string("\r\n") : end);
        return;
      }
    }
    if (!TrimIni(line).empty()) insertAt = i + 1;
  }
  if (insertAt == std::string::npos) {
    if (!Lines.empty() && Lines.back().back() != '\n') Lines.back() += "\r\n";
    std::string head;
    head.append("[").append(Section).append("]\r\n");
    Lines.push_back(std::move(head));
    Lines.push_back(newLine);
    return;
  }
  if (Lines[insertAt - 1].back() != '\n') Lines[insertAt - 1] += "\r\n";
  Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
}

// Folder without its trailing separators; a root ("/", "C:\") is left whole.
std::string WithoutTrailingSeparator(std::string Folder) {
  while (Folder.size() > 1 && IsPathSeparator(Folder.back()) && !(Folder.size() == 3 && Folder[1] == ':'))
    Folder.pop_back();
  return Folder;
}

// Makes Folder and those above it that are missing; a folder that cannot be made is left to
// the write to report.
void MakeFolders(std::string folder) {
  folder = WithoutTrailingSeparator(folder);
  std::vector<std::string> missing;
  while (!folder.empty() && SysFileKind(folder, true) == TSysFileKind::Missing) {
    missing.push_back(folder);
    const std::string parent = WithoutTrailingSeparator(ExtractFilePath(folder));
    if (parent == folder) break;
    folder = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) SysMakeFolder(*it, true);
}

// Whether a write of the file beside the program can succeed: its folder takes a new file,
// or the file is there for the user to write in place.
bool MayWriteBeside(const std::string& FileName) {
  const std::string target = SysResolveLinks(FileName);
  // A link that cannot be followed is refused by the write, as it always was.
  if (target.empty()) return true;
  if (SysMayCreateIn(ExtractFilePath(target))) return true;
  TSysFileInfo info;
  return SysGetFileInfo(target, true, info) && info.Kind == TSysFileKind::File && SysMayWrite(target);
}

}  // namespace

TSettingsFiles GetSettingsFiles(const std::string& ProgramPath) {
  const std::string beside = GetSettingsFileName(ProgramPath);
  if (MayWriteBeside(beside)) return {beside, beside};
  const std::string own = GetUserSettingsFileName(ProgramPath);
  if (own.empty()) return {beside, beside};
  return {SysFileKind(own, false) == TSysFileKind::Missing ? beside : own, own};
}

void MakeUserSettingsFolder() {
  if (const std::optional<std::string> folder = SysUserSettingsFolder()) MakeFolders(*folder);
}

std::string GetUserSettingsFileName(const std::string& ProgramPath) {
  const std::optional<std::string> folder = SysUserSettingsFolder();
  if (!folder) return std::string();
  // In the separator the system gave the folder with.
  const char separator = folder->find('\\') != std::string::npos ? '\\' : '/';
  return *folder + separator + ExtractFileName(ProgramPath) + ".ini";
}

std::string GetSettingsFileName(const std::string& ProgramPath) {
  const std::string name = ExtractFileName(ProgramPath);
  const size_t dot = name.rfind('.');
  // A name without an extension (a saver installed on Linux) keeps its whole name: savers side
  // by side must never share one ".ini".
  if (dot == std::string::npos || dot == 0) return ProgramPath + ".ini";
  return ExtractFilePath(ProgramPath) + name.substr(0, dot) + ".ini";
}

std::optional<int32_t> ParseSettingsInteger(std::string_view Text) {
  std::string_view s = Text;
  bool hex = false;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(1);  // "0x1E" reads as "$1E"
    hex = true;
  }
  if (s.empty()) return std::nullopt;
  if (hex || s[0] == '$') {
    if (s.size() == 1 || s.size() > 9) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      char c = s[i];
      uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else return std::nullopt;
      v = (v << 4) | d;
    }
    return static_cast<int32_t>(v);
  }
  size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > (int64_t(1) << 31)) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(v);
}

TSaverSettings ReadSettings(const std::string& FileName, bool MusicDefault) {
  std::string text;
  switch (SysReadRegularFile(FileName, MaxSettingsBytes, text)) {
    case TSysReadResult::Done:
    case TSysReadResult::Missing:
      break;
    case TSysReadResult::NotRegular:
      std::fprintf(stderr, "quillmere: %s is not a regular file; the settings are the defaults\n", FileName.c_str());
      break;
    case TSysReadResult::TooLarge:
      std::fprintf(stderr, "quillmere: %s is larger than %lld bytes; the settings are the defaults\n",
                   FileName.c_str(), static_cast<long long>(MaxSettingsBytes));
      break;
    case TSysReadResult::Failed:
      std::fprintf(stderr, "quillmere: cannot read %s; the settings are the defaults\n", FileName.c_str());
      break;
  }
  TSaverSettings s;
  s.Speed = ReadIntegerKey(text, "Speed", 100);
  s.Stretch = ReadBoolKey(text, "Stretch", true);
  s.Proportional = ReadBoolKey(text, "Proportional", false);
  s.Sound = ReadBoolKey(text, "Sound", true);
  s.Music = ReadBoolKey(text, "Music", MusicDefault);
  return s;
}

void WriteSettings(const std::string& FileName, const TSaverSettings& Settings) {
  // The file a link names is the one written; the link itself stays.
  const std::string target = SysResolveLinks(FileName);
  if (target.empty()) throw EWriteError("Unable to write to " + FileName);
  std::string text;
  std::vector<std::string> lines;
  TSysFileInfo info;
  const bool exists = SysGetFileInfo(target, true, info);
  if (exists) {
    // Rewriting a file we could not read would lose its other lines.
    if (info.Kind != TSysFileKind::File || !SysMayWrite(target) || !ReadWholeFile(target, text))
      throw EWriteError("Unable to write to " + FileName);
    lines = SplitKeepingEnds(text);
  }
  SetValue(lines, ConfigSection, "Speed", std::to_string(Settings.Speed));
  SetValue(lines, ConfigSection, "Stretch", Settings.Stretch ? "1" : "0");
  SetValue(lines, ConfigSection, "Proportional", Settings.Proportional ? "1" : "0");
  SetValue(lines, ConfigSection, "Sound", Settings.Sound ? "1" : "0");
  SetValue(lines, ConfigSection, "Music", Settings.Music ? "1" : "0");
  std::string out;
  for (const auto& l : lines) out += l;
  // A hard-linked file is shared with its other names, and a rename would split them.
  TSysReplaceResult r = exists && info.Links > 1 ? TSysReplaceResult::UseInPlace : SysReplaceFile(target, out);
  if (r == TSysReplaceResult::UseInPlace && SysWriteFileInPlace(target, out)) r = TSysReplaceResult::Done;
  if (r != TSysReplaceResult::Done) throw EWriteError("Unable to write to " + FileName);
}

}  // namespace qm
