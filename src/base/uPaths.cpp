/*
 * Takes path strings apart on either separator by scanning back for the last one, and passes the
 * file checks to the system layer.
 */
#include "base/uPaths.h"

#include "sys/uSysFiles.h"

namespace qm {

bool IsPathSeparator(char C) { return C == '\\' || C == '/'; }

static size_t LastSeparator(std::string_view Path) {
  // Counting i down from the size to 1 and reading Path[i - 1] keeps the unsigned index from
  // wrapping below zero.
  for (size_t i = Path.size(); i > 0; --i)
    if (IsPathSeparator(Path[i - 1])) return i - 1;
  return std::string_view::npos;
}

std::string ExtractFileName(std::string_view Path) {
  size_t p = LastSeparator(Path);
  return std::string(p == std::string_view::npos ? Path : Path.substr(p + 1));
}

std::string ExtractFilePath(std::string_view Path) {
  size_t p = LastSeparator(Path);
  return p == std::string_view::npos ? std::string() : std::string(Path.substr(0, p + 1));
}

std::string ExtractFileExt(std::string_view Path) {
  std::string name = ExtractFileName(Path);
  // The dot is sought in the name only: "dir.v2/boat" has no extension, ".profile" is all
  // extension.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(std::string_view Path, std::string_view Ext) {
  std::string folder = ExtractFilePath(Path);
  std::string name = ExtractFileName(Path);
  size_t dot = name.rfind('.');
  // For "C:\Scenes\boat.bmp" and ".png" this gives "C:\Scenes\boat.png"; a name with no dot just
  // gets Ext appended.
  if (dot != std::string::npos) name.resize(dot);
  return folder + name + std::string(Ext);
}

std::string IncludeTrailingSeparator(std::string_view Path) {
  if (Path.empty() || IsPathSeparator(Path.back())) return std::string(Path);
  return std::string(Path) + "/";
}

std::string UpperCaseAscii(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string LowerCaseAscii(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

bool IsBareFileName(std::string_view Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  for (char c : Name) {
    // A colon is refused too, so a drive-qualified name such as "C:boat" is not bare.
    if (IsPathSeparator(c) || static_cast<unsigned char>(c) < 0x20 || c == ':') return false;
  }
  return true;
}

// A folder at Path is not a file, so this is false for it.
bool FileExists(const std::string& Path) { return SysFileKind(Path, true) == TSysFileKind::File; }

bool DirectoryExists(const std::string& Path) { return SysFileKind(Path, true) == TSysFileKind::Folder; }

bool DeleteFileAt(const std::string& Path) { return SysDeleteFile(Path); }

}  // namespace qm
