// A Windows command line split into arguments by the rules the C runtime and the shell agree
// on, without the shell library: linking it maps it, and what it needs, before the program
// can limit where libraries come from.
#pragma once
#include <string>
#include <vector>

namespace qm {

// The arguments after the program's name in Line (UTF-8). The name ends at the first space or
// tab, or spans from a leading quote to the next one, where the first argument may begin. Then spaces and tabs outside quotes
// separate arguments; a quote opens or closes a quoted part and is dropped; inside quotes a
// doubled quote is one quote; 2n backslashes before a quote are n backslashes, 2n+1 are n and
// a literal quote; backslashes before anything else are kept as they are.
std::vector<std::string> SysSplitCommandLine(const std::string& Line);

}  // namespace qm
