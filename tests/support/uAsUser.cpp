/*
 * Runs a check in a forked child and returns its report. When the process is root, the child drops
 * supplementary groups, gid and uid to Nobody, runs Check and writes its failure lines or an error
 * into a pipe. The parent reads the pipe to its end, reaps the child and notes any exit other than
 * status 0.
 */
#include "uAsUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace qmtest {

namespace {

constexpr uid_t Nobody = 65534;

// In the child: gives root up where the test runs as root, runs Check, reports through Fd.
[[noreturn]] void RunChecked(int Fd, const std::function<std::vector<std::string>()>& Check) {
  std::string report;
  // Groups and gid change first, because once the uid is no longer 0 they can no longer be
  // changed.
  if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
                           ::setresuid(Nobody, Nobody, Nobody) != 0)) {
    report = "cannot become nobody\n";
  } else {
    try {
      for (const std::string& line : Check()) report += line + "\n";
    } catch (const std::exception& e) {
      report = std::string("the check threw: ") + e.what() + "\n";
    }
  }
  if (!report.empty() && ::write(Fd, report.data(), report.size()) < 0) ::_exit(2);
  ::_exit(0);
}

}  // namespace

std::string AsAnOrdinaryUser(const std::function<std::vector<std::string>()>& Check) {
  int ends[2];
  if (::pipe(ends) != 0) return "cannot make a pipe\n";
  const pid_t child = ::fork();
  if (child < 0) return "cannot fork\n";
  if (child == 0) {
    ::close(ends[0]);
    RunChecked(ends[1], Check);
  }
  ::close(ends[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
  ::close(ends[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return report + "cannot wait for the child\n";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    report += "the child ended with status " + std::to_string(status) + "\n";
  return report;
}

}  // namespace qmtest
