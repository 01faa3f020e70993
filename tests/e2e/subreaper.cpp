// Runs a command as a child subreaper, so that every process the command leaves behind,
// however deep and however orphaned, becomes our child and can be seen when it ends.
//   subreaper [--gate FILE] [--grace SECONDS] COMMAND [ARGS...]
// Prints the command's process id on stdout. With --gate, the command starts only once FILE
// exists (at most 30 s), so that several commands can be started at one instant. When the
// command has ended (and, with --grace, what it leaves has had up to SECONDS to end on its
// own, as after a host that signals its children and does not wait for them), lists what is
// left on stderr ("left: PID COMMAND LINE"), ends it with SIGKILL and exits 99; with nothing
// left, exits with the command's own status (128 + the signal when a signal ended it).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Children of this process that have not been reaped (zombies are reaped first).
std::vector<pid_t> LiveChildren() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  std::vector<pid_t> out;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* e = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name may hold spaces and parentheses: the fields go on after the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == self) out.push_back(pid);
  }
  closedir(proc);
  return out;
}

std::string CommandLine(pid_t Pid) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/cmdline", std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const char* gate = nullptr;
  int graceMs = 0;
  for (;;) {
    if (first + 1 < argc && std::strcmp(argv[first], "--gate") == 0) gate = argv[first + 1];
    else if (first + 1 < argc && std::strcmp(argv[first], "--grace") == 0) graceMs = std::atoi(argv[first + 1]) * 1000;
    else break;
    first += 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: subreaper [--gate FILE] [--grace SECONDS] COMMAND [ARGS...]\n");
    return 2;
  }
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::perror("subreaper: PR_SET_CHILD_SUBREAPER");
    return 2;
  }
  // SIGTERM for us goes to the command, so that a test's clean-up ends both.
  static pid_t child = 0;
  signal(SIGTERM, [](int) {
    if (child > 0) kill(child, SIGTERM);
  });
  if (gate) {
    struct stat st;
    for (int i = 0; i < 30000 && stat(gate, &st) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  child = fork();
  if (child < 0) {
    std::perror("subreaper: fork");
    return 2;
  }
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);
    execvp(argv[first], argv + first);
    std::perror("subreaper: exec");
    _exit(127);
  }
  std::printf("%d\n", static_cast<int>(child));
  std::fflush(stdout);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  std::vector<pid_t> left = LiveChildren();
  for (int waited = 0; !left.empty() && waited < graceMs; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = LiveChildren();
  }
  const bool leftAny = !left.empty();
  for (pid_t pid : left) std::fprintf(stderr, "left: %d %s\n", static_cast<int>(pid), CommandLine(pid).c_str());
  // Kill what was left, and what those leave in turn, until nothing is.
  for (int round = 0; round < 50 && !left.empty(); ++round) {
    for (pid_t pid : left) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = LiveChildren();
  }
  return leftAny ? 99 : result;
}
