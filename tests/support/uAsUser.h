// Running a check as an ordinary user: root passes every folder mode and link rule, so tests
// of those rules run their check in a child process that has given root up.
#pragma once
#ifndef _WIN32
#include <functional>
#include <string>
#include <vector>

namespace qmtest {

// Runs Check in a child process as a user other than root ("nobody" when the tests run as
// root, else the current user). Check returns its failures, one a line; the result is what
// went wrong (Check's lines, or why the child could not run it), empty when all held.
std::string AsAnOrdinaryUser(const std::function<std::vector<std::string>()>& Check);

}  // namespace qmtest
#endif
