// Text at the edge of the Windows API: the program works in UTF-8, the system in UTF-16.
#pragma once
#include <string>
#include <string_view>

namespace qm {

// Bytes that are not valid UTF-8 become U+FFFD.
std::wstring Utf8ToWide(std::string_view Text);
std::string WideToUtf8(std::wstring_view Text);

}  // namespace qm
