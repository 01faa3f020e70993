// The Windows command line split without the shell library: a table of lines with the
// arguments the C runtime's rules give, each checked against the shell's own splitting too.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "sys/uSysCommandLine.h"

namespace {

using TArgs = std::vector<std::string>;

// The shell's CommandLineToArgvW, loaded here only: the program itself does not import it.
TArgs ShellSplit(const std::string& Line) {
  using TSplit = LPWSTR*(WINAPI*)(LPCWSTR, int*);
  static const HMODULE Shell = LoadLibraryW(L"shell32.dll");
  static const auto Split =
      Shell ? reinterpret_cast<TSplit>(reinterpret_cast<void*>(GetProcAddress(Shell, "CommandLineToArgvW"))) : nullptr;
  if (!Split) ADD_FAILURE() << "no CommandLineToArgvW";
  TArgs Args;
  if (!Split) return Args;
  std::wstring Wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, Line.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Line.c_str(), -1, Wide.data(), static_cast<int>(Wide.size()));
  int Count = 0;
  LPWSTR* List = Split(Wide.c_str(), &Count);
  for (int I = 1; List && I < Count; ++I) {
    std::string Arg(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, List[I], -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, List[I], -1, Arg.data(), static_cast<int>(Arg.size()), nullptr, nullptr);
    Arg.pop_back();
    Args.push_back(Arg);
  }
  if (List) LocalFree(List);
  return Args;
}

TEST(CommandLine, SplitsAsTheRuntimeAndTheShellDo) {
  const struct {
    std::string Line;
    TArgs Args;
  } Cases[] = {
      {"Lake.scr", {}},
      {"Lake.scr   ", {}},
      {"Lake.scr /s", {"/s"}},
      {"\"C:\\Program Files\\Lake.scr\" /p 1234", {"/p", "1234"}},
      {"\"C:\\Users\\ana\\Downloads\\Lake.scr\"/c:66018", {"/c:66018"}},
      {"C:\\Lake.scr\t/c:66018\t ", {"/c:66018"}},
      {"x \"abc\" d e", {"abc", "d", "e"}},
      {"x a\\\\b d\"e f\"g h", {"a\\\\b", "de fg", "h"}},
      {"x a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
      {"x a\\\\\\\\\"b c\" d e", {"a\\\\b c", "d", "e"}},
      {"x \"\" b", {"", "b"}},
      {"x \"open", {"open"}},
      {"x \"C:\\Scenes\\\\\" y", {"C:\\Scenes\\", "y"}},
      {"x \"\xD0\x9E\xD0\xB7\xD0\xB5\xD1\x80\xD0\xBE \xE6\xB9\x96\"", {"\xD0\x9E\xD0\xB7\xD0\xB5\xD1\x80\xD0\xBE \xE6\xB9\x96"}},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(qm::SysSplitCommandLine(C.Line), C.Args) << C.Line;
    EXPECT_EQ(ShellSplit(C.Line), C.Args) << "the shell: " << C.Line;
  }
}

// Where the C runtime's rules since 2008 and the shell part: inside quotes a doubled quote is
// one quote and the quoted part goes on.
TEST(CommandLine, ADoubledQuoteInsideQuotesIsOneQuote) {
  EXPECT_EQ(qm::SysSplitCommandLine("x \"a\"\"b c\" d"), (TArgs{"a\"b c", "d"}));
  EXPECT_EQ(qm::SysSplitCommandLine("x a\"b\"\" c d"), (TArgs{"ab\" c d"}));
}

}  // namespace
#endif
