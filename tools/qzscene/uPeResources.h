// The resources of a Windows program file, as far as building a saver needs them: the name
// the system's list of screen savers shows is the program's string 1, so a saver built from
// the bare program gets its scene's title there. The resource section is rebuilt whole, so
// the file stays a program whose resources any reader finds; sections after it that nothing
// addresses but the header (the relocations) move along when it grows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qzscene {

using TBytes = std::vector<uint8_t>;

// Whether Image starts like a Windows program (MZ header pointing at a PE signature).
bool IsPeImage(const TBytes& Image);

// Whether the program carries an Authenticode signature (its certificate table is set).
bool PeIsSigned(const TBytes& Image);

// String Id of every language of the program's string table; empty when there is none.
std::vector<std::u16string> PeStrings(const TBytes& Image, uint16_t Id);

// Image with string Id set to Text in every language its string table has (a table of
// language 0 is made when it has none). Throws std::runtime_error, naming the fault, when
// the resources cannot be read or cannot grow in place.
TBytes SetPeString(const TBytes& Image, uint16_t Id, const std::u16string& Text);

// One text of a version resource: the string table (language and code page, "040904B0"),
// the key and the value.
struct TPeVersionString {
  std::u16string Table, Key, Value;
  bool operator==(const TPeVersionString&) const = default;
};

// Every text of the program's version resources, in the order they are stored.
std::vector<TPeVersionString> PeVersionStrings(const TBytes& Image);

// Image named for a saver: with a Title, string 1 (the name in the system's list of screen
// savers) and the version resource's FileDescription and ProductName (what the file's
// properties show) are the title; OriginalFilename is FileName. Every language of both is
// set; a program without a version resource keeps having none. Throws std::runtime_error as
// SetPeString does.
TBytes SetSaverNames(const TBytes& Image, const std::u16string& Title, const std::u16string& FileName);

// Where the header's checksum lies, when the program carries one (a linker sets it; zero
// means none); 0 otherwise. TPeChecksum sums the file it covers.
size_t PeChecksumAt(const TBytes& Image);

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& Text);

}  // namespace qzscene
