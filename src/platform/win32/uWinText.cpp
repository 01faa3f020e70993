/*
 * Converts text between UTF-8 and UTF-16 with the system's conversion calls, each in two passes:
 * one measures the result, the other fills a string of exactly that length. Empty input and a
 * failed conversion both give an empty string.
 */
#include "platform/win32/uWinText.h"

#include <windows.h>

namespace qm {

std::wstring Utf8ToWide(std::string_view Text) {
  if (Text.empty()) return std::wstring();
  const int Size = static_cast<int>(Text.size());
  // With an explicit length the count includes no terminating null, so the result holds none
  // either.
  const int Count = MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, nullptr, 0);
  if (Count <= 0) return std::wstring();
  std::wstring Result(static_cast<size_t>(Count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, Result.data(), Count);
  return Result;
}

std::string WideToUtf8(std::wstring_view Text) {
  if (Text.empty()) return std::string();
  const int Size = static_cast<int>(Text.size());
  const int Count = WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, nullptr, 0, nullptr, nullptr);
  if (Count <= 0) return std::string();
  std::string Result(static_cast<size_t>(Count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, Result.data(), Count, nullptr, nullptr);
  return Result;
}

}  // namespace qm
