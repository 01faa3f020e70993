// The settings file: section "Config" of an INI file beside the program, bearing the
// program's name with ".ini". Every call goes to the file; nothing is cached.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

struct TSaverSettings {
  int32_t Speed = 100;
  bool Stretch = true;
  bool Proportional = false;
  bool Sound = true;
  bool Music = true;
};

// A write the system refused: "Unable to write to <path>".
class EWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's folder + its file name without the last extension + ".ini"
// (Lake.scr -> Lake.ini, my.lake.scr -> my.lake.ini); a name with no extension keeps its whole
// name (quillmere-lake -> quillmere-lake.ini). Both separators count.
std::string GetSettingsFileName(const std::string& ProgramPath);

// Where the settings are read from and written to.
struct TSettingsFiles {
  std::string Read;
  std::string Write;
};

// GetSettingsFileName's file, for both, where the user may write there: a folder that takes
// a new file, or a file the user may write in place. Elsewhere (a saver installed in a system
// folder) the per-user file of GetUserSettingsFileName is written, and read once it exists;
// until then the file beside the program is read.
TSettingsFiles GetSettingsFiles(const std::string& ProgramPath);

// The per-user settings file: SysUserSettingsFolder() + the program's whole file name + ".ini"
// (Lake.scr -> Lake.scr.ini, quillmere-lake -> quillmere-lake.ini); empty when the system
// names no settings folder.
std::string GetUserSettingsFileName(const std::string& ProgramPath);

// Makes the per-user settings folder, and the folders above it that are missing, for the
// user alone; the dialog does before it writes the user's file.
void MakeUserSettingsFolder();

// Integer text of the settings file: "0x"/"0X" (only when longer than two characters) or
// "$" starts hexadecimal (wrapping into 32 bits); anything else is signed decimal.
std::optional<int32_t> ParseSettingsInteger(std::string_view Text);

// Missing file, section or key, and unreadable numbers give the defaults; the file is
// never created by reading. A file that is no regular file (a FIFO, a device) or is larger
// than 1 MiB is not read: the defaults, with one line on stderr. MusicDefault is the
// default of "Music".
TSaverSettings ReadSettings(const std::string& FileName, bool MusicDefault);

// Writes all five keys. Creates the file and the section when missing, replaces values in
// place and keeps every other line. The file is replaced through a temporary file and a
// rename, keeping its mode and owner; a link is followed and its target written; where the
// folder takes no new file (or the file has other names) it is written in place. A file
// without a write bit, or one the user may not write, is refused and left unchanged.
// Throws EWriteError ("Unable to write to <name>").
void WriteSettings(const std::string& FileName, const TSaverSettings& Settings);

}  // namespace qm
