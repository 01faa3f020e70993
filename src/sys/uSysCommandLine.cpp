/*
 * Splits a Windows command line into arguments: skips the program's name, then builds each
 * argument character by character, a Quoted flag deciding whether blanks separate and each
 * backslash run counted before the next character.
 */
#include "sys/uSysCommandLine.h"

namespace qm {

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

}  // namespace

std::vector<std::string> SysSplitCommandLine(const std::string& Line) {
  size_t At = 0;
  const size_t End = Line.size();
  // The program's name takes no escapes: a path cannot hold a quote.
  if (At < End && Line[At] == '"') {
    const size_t Close = Line.find('"', At + 1);
    // An unclosed quote makes the whole rest the name, giving no arguments.
    At = Close == std::string::npos ? End : Close + 1;
  } else {
    while (At < End && !IsBlank(Line[At])) ++At;
  }

  std::vector<std::string> Args;
  for (;;) {
    while (At < End && IsBlank(Line[At])) ++At;
    // Trailing blanks add no empty argument.
    if (At == End) return Args;
    std::string Arg;
    bool Quoted = false;
    while (At < End && (Quoted || !IsBlank(Line[At]))) {
      size_t Slashes = 0;
      while (At < End && Line[At] == '\\') {
        ++Slashes;
        ++At;
      }
      if (At == End || Line[At] != '"') {
        Arg.append(Slashes, '\\');
        // With no backslashes consumed, the current ordinary character is copied.
        if (Slashes == 0) Arg += Line[At++];
        continue;
      }
      // Example: three backslashes then a quote give one backslash and a literal quote; four give
      // two and toggle Quoted.
      Arg.append(Slashes / 2, '\\');
      if (Slashes % 2 == 1) {
        Arg += '"';
      } else if (Quoted && At + 1 < End && Line[At + 1] == '"') {
        Arg += '"';
        ++At;
      } else {
        Quoted = !Quoted;
      }
      ++At;
    }
    // A lone "" still yields an empty argument.
    Args.push_back(std::move(Arg));
  }
}

}  // namespace qm
