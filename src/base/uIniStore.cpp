/*
 * Parses INI text into ordered sections of ordered key-value entries, answers reads by case-blind
 * linear search, and writes text back in the same order. SetText and WriteString both look a name
 * up before adding it, so a section name appears once per store and a key once per section.
 * FindSection and FindEntry serve every read, and the typed reads and writes all go through
 * ReadInteger and WriteString.
 */
#include "base/uIniStore.h"

#include <limits>

namespace qm {

bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(A[i]);
    unsigned char b = static_cast<unsigned char>(B[i]);
    // Only a-z are folded, by subtracting 32; bytes from 0x80 up must match exactly.
    if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

std::string_view TrimIni(std::string_view S) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= 0x20) --e;
  return S.substr(b, e - b);
}

std::optional<int32_t> ParseIniInteger(std::string_view Text) {
  std::string_view s = Text;
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  bool hex = false;
  if (!s.empty() && s[0] == '$') {
    hex = true;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    hex = true;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checked after each digit, so the value stays below 2^36 and the 64-bit accumulator cannot
    // overflow; a ninth significant hex digit, or decimal text past 4294967295, is refused here.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  if (hex) {
    uint32_t bits = static_cast<uint32_t>(value);
    // A sign on hex negates in 32 bits: "-$10" gives 0 - 16 = 0xFFFFFFF0, read as -16.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
  }
  // Decimal is range-checked after the sign: "-2147483648" fits, "2147483648" gives nullopt.
  int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  if (signedValue < std::numeric_limits<int32_t>::min() || signedValue > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(signedValue);
}

void TIniStore::SetText(std::string_view Text) {
  FSections.clear();
  TSection* current = nullptr;
  size_t pos = 0;
  // Running while pos equals the size lets a last line without a line break be read; an empty text
  // makes one empty line.
  while (pos <= Text.size()) {
    size_t end = Text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = Text.size();
    std::string_view line = TrimIni(Text.substr(pos, end - pos));
    // Stepping past a single break leaves an empty line between CR and LF, which the empty-line
    // test skips.
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      std::string_view name = TrimIni(line.substr(1, line.size() - 2));
      // A repeated section header reopens the first section of that name, so its later keys join
      // it.
      current = FindSection(name);
      if (!current) {
        FSections.push_back(TSection{std::string(name), {}});
        current = &FSections.back();
      }
      continue;
    }
    // Keys before the first header have no section to go to and are dropped.
    if (!current) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = TrimIni(line.substr(0, eq));
    std::string_view value = TrimIni(line.substr(eq + 1));
    bool found = false;
    for (auto& e : current->Entries) {
      if (SameTextAscii(e.Key, key)) {
        found = true;  // the first occurrence wins, as a lookup would find it
        break;
      }
    }
    if (!found) current->Entries.push_back(TEntry{std::string(key), std::string(value)});
  }
}

// Comments and lines outside sections were dropped by SetText, so they are not written back; each
// section ends with an empty line, and feeding the result to SetText gives the same content.
std::string TIniStore::GetText() const {
  std::string out;
  for (const auto& s : FSections) {
    out += "[" + s.Name + "]\r\n";
    for (const auto& e : s.Entries) out += e.Key + "=" + e.Value + "\r\n";
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> TIniStore::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(FSections.size());
  for (const auto& s : FSections) names.push_back(s.Name);
  return names;
}

const TIniStore::TSection* TIniStore::FindSection(std::string_view Name) const {
  for (const auto& s : FSections)
    if (SameTextAscii(s.Name, Name)) return &s;
  return nullptr;
}

TIniStore::TSection* TIniStore::FindSection(std::string_view Name) {
  for (auto& s : FSections)
    if (SameTextAscii(s.Name, Name)) return &s;
  return nullptr;
}

const TIniStore::TEntry* TIniStore::FindEntry(std::string_view Section, std::string_view Key) const {
  const TSection* s = FindSection(Section);
  if (!s) return nullptr;
  for (const auto& e : s->Entries)
    if (SameTextAscii(e.Key, Key)) return &e;
  return nullptr;
}

bool TIniStore::SectionExists(std::string_view Section) const { return FindSection(Section) != nullptr; }

bool TIniStore::ValueExists(std::string_view Section, std::string_view Key) const {
  return FindEntry(Section, Key) != nullptr;
}

std::string TIniStore::ReadString(std::string_view Section, std::string_view Key, std::string_view Default) const {
  const TEntry* e = FindEntry(Section, Key);
  return e ? e->Value : std::string(Default);
}

int32_t TIniStore::ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const {
  const TEntry* e = FindEntry(Section, Key);
  if (!e) return Default;
  // A value such as "yes" or "12px" is malformed and yields Default, not a partial number.
  return ParseIniInteger(e->Value).value_or(Default);
}

bool TIniStore::ReadBool(std::string_view Section, std::string_view Key, bool Default) const {
  // So "true" or "yes" are malformed and give Default, while "$0" reads as false.
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

uint8_t TIniStore::ReadByte(std::string_view Section, std::string_view Key, uint8_t Default) const {
  // For example 300 gives 44 and -1 gives 255.
  return static_cast<uint8_t>(ReadInteger(Section, Key, Default) & 0xFF);
}

void TIniStore::WriteString(std::string_view Section, std::string_view Key, std::string_view Value) {
  // A missing section is added at the end; an existing key keeps the letter case it was first
  // stored with and only its value changes.
  TSection* s = FindSection(Section);
  if (!s) {
    FSections.push_back(TSection{std::string(Section), {}});
    s = &FSections.back();
  }
  for (auto& e : s->Entries) {
    if (SameTextAscii(e.Key, Key)) {
      e.Value = std::string(Value);
      return;
    }
  }
  s->Entries.push_back(TEntry{std::string(Key), std::string(Value)});
}

void TIniStore::WriteInteger(std::string_view Section, std::string_view Key, int32_t Value) {
  // Decimal text, which ReadInteger parses back to the same value.
  WriteString(Section, Key, std::to_string(Value));
}

void TIniStore::WriteBool(std::string_view Section, std::string_view Key, bool Value) {
  WriteString(Section, Key, Value ? "1" : "0");
}

}  // namespace qm
