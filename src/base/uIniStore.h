// An in-memory INI store. Text rules: lines are trimmed of blanks and control characters;
// empty lines and lines starting with ';' are ignored; "[name]" starts a section (name
// trimmed); other lines are key=value split at the first '=' with blanks around it dropped;
// lines before the first section are ignored. Section and key names match without regard
// to ASCII letter case. Sections and keys keep their order of first appearance.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Integer text: optional sign, then decimal digits, or hex after "$" or "0x"/"0X".
// Hex values up to 8 digits wrap into 32 bits ($FFFFFFFF is -1); decimal must fit.
std::optional<int32_t> ParseIniInteger(std::string_view Text);

class TIniStore {
 public:
  TIniStore() = default;
  explicit TIniStore(std::string_view Text) { SetText(Text); }

  // Replaces the whole content by the parsed text.
  void SetText(std::string_view Text);
  // Writes the content back as text, lines separated by CR LF.
  std::string GetText() const;
  void Clear() { FSections.clear(); }

  std::vector<std::string> ReadSections() const;
  size_t SectionCount() const { return FSections.size(); }
  bool SectionExists(std::string_view Section) const;
  bool ValueExists(std::string_view Section, std::string_view Key) const;

  std::string ReadString(std::string_view Section, std::string_view Key, std::string_view Default) const;
  // A missing key or malformed number gives Default.
  int32_t ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const;
  // Read as an integer (default 1 or 0); any non-zero value is true.
  bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;
  // The low 8 bits of the integer read.
  uint8_t ReadByte(std::string_view Section, std::string_view Key, uint8_t Default) const;

  void WriteString(std::string_view Section, std::string_view Key, std::string_view Value);
  void WriteInteger(std::string_view Section, std::string_view Key, int32_t Value);
  void WriteBool(std::string_view Section, std::string_view Key, bool Value);

 private:
  struct TEntry {
    std::string Key;
    std::string Value;
  };
  struct TSection {
    std::string Name;
    std::vector<TEntry> Entries;
  };
  const TSection* FindSection(std::string_view Name) const;
  TSection* FindSection(std::string_view Name);
  const TEntry* FindEntry(std::string_view Section, std::string_view Key) const;

  std::vector<TSection> FSections;
};

// Case-blind ASCII comparison used for section and key names.
bool SameTextAscii(std::string_view A, std::string_view B);
// Trims blanks and control characters (bytes <= 0x20) from both ends.
std::string_view TrimIni(std::string_view S);

}  // namespace qm
