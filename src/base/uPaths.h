// File-name helpers. Names stored in scenes may carry Windows folders (C:\Scenes\boat.bmp),
// so both '\' and '/' count as separators when taking a name apart.
#pragma once
#include <string>
#include <string_view>

namespace qm {

bool IsPathSeparator(char C);
// The part after the last separator.
std::string ExtractFileName(std::string_view Path);
// The folder part, up to and including the last separator; empty when there is none.
std::string ExtractFilePath(std::string_view Path);
// The extension of the file-name part, with its dot; empty when the name has no dot.
std::string ExtractFileExt(std::string_view Path);
// Path with the extension of its file-name part replaced by Ext (which carries its dot).
std::string ChangeFileExt(std::string_view Path, std::string_view Ext);
// Appends '/' unless Path already ends in a separator (or is empty).
std::string IncludeTrailingSeparator(std::string_view Path);
// ASCII letters a-z to A-Z; other bytes unchanged.
std::string UpperCaseAscii(std::string_view S);
std::string LowerCaseAscii(std::string_view S);

// A bare file name: non-empty, no separator, not "." or "..", no NUL or control byte.
bool IsBareFileName(std::string_view Name);

bool FileExists(const std::string& Path);
bool DirectoryExists(const std::string& Path);
// Deletes a file; false when it could not be deleted (also when it did not exist).
bool DeleteFileAt(const std::string& Path);

}  // namespace qm
