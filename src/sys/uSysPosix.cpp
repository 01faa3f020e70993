// The system services on POSIX systems (Linux and the like): what uSysFiles.h promises,
// through the C library's file, folder, lock and process calls.
#include "sys/uSysFiles.h"
#include "sys/uSysPosixParts.h"
#include "sys/uSysSync.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm {

namespace sysposix {

std::string ErrorText(int Error) { return std::strerror(Error); }

void SetError(std::string* Error, int Code) {
  if (Error) *Error = ErrorText(Code);
}

std::string StripTrailingSlash(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

std::string WithSlash(const std::string& Path) {
  return Path.empty() || Path.back() == '/' ? Path : Path + "/";
}

TSysFileKind KindOfMode(mode_t Mode) {
  if (S_ISREG(Mode)) return TSysFileKind::File;
  if (S_ISDIR(Mode)) return TSysFileKind::Folder;
  if (S_ISLNK(Mode)) return TSysFileKind::Link;
  return TSysFileKind::Other;
}

bool WriteAll(int Fd, const void* Data, size_t Size, int64_t Offset) {
  const char* p = static_cast<const char*>(Data);
  size_t left = Size;
  while (left > 0) {
    const ssize_t n = Offset < 0 ? ::write(Fd, p, left) : ::pwrite(Fd, p, left, static_cast<off_t>(Offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
    if (Offset >= 0) Offset += n;
  }
  return true;
}

bool RefusedForRights(int Error) { return Error == EACCES || Error == EPERM || Error == ENAMETOOLONG; }

bool TFdSink::Put(const void* Data, size_t Size) {
  if (!WriteAll(FFd, Data, Size)) return false;
  FLength += static_cast<int64_t>(Size);
  return true;
}

bool TFdSink::PutAt(int64_t Offset, const void* Data, size_t Size) {
  // Only over what is written already: the file has no holes.
  if (Offset < 0 || Offset + static_cast<int64_t>(Size) > FLength) {
    errno = EINVAL;
    return false;
  }
  return WriteAll(FFd, Data, Size, Offset);
}

bool FillFd(int Fd, const TSysFileFill& Fill, int64_t& Length) {
  TFdSink sink(Fd);
  errno = 0;
  const bool ok = Fill(sink);
  Length = sink.Length();
  if (!ok && errno == 0) errno = EIO;
  return ok;
}

TTempFile::~TTempFile() {
  if (Fd >= 0) ::close(Fd);
  if (!Kept && !Name.empty()) ::unlinkat(Dir, Name.c_str(), 0);
}

}  // namespace sysposix

using namespace sysposix;

namespace {

// A folder that is there, writable and searchable, named by an absolute path.
bool UsableDir(const char* Dir) {
  if (!Dir || !*Dir || Dir[0] != '/') return false;
  struct stat st;
  return ::stat(Dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(Dir, W_OK | X_OK) == 0;
}

// The runtime folder the XDG rules describe: the user's own, open to nobody else. Another
// user's (kept by "su" or "sudo -E") would let that user swap what we make in it.
bool OwnRuntimeDir(const char* Dir) {
  if (!UsableDir(Dir)) return false;
  struct stat st;
  return ::stat(Dir, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// A temporary folder that nobody else can swap things in: the user's or root's, and writable
// by others only when sticky (as /tmp is).
bool SafeTempDir(const char* Dir) {
  if (!UsableDir(Dir)) return false;
  struct stat st;
  if (::stat(Dir, &st) != 0 || (st.st_uid != ::getuid() && st.st_uid != 0)) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

int OpenFolderNoFollow(const std::string& Path) {
  return ::open(StripTrailingSlash(Path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Empties the open folder Fd (and closes it): entries go relative to it, so that a folder
// swapped in under its name meanwhile is never entered.
bool ClearOpenFolder(int Fd) {
  if (Fd < 0) return false;
  DIR* dir = ::fdopendir(Fd);
  if (!dir) {
    ::close(Fd);
    return false;
  }
  while (dirent* e = ::readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (::unlinkat(Fd, e->d_name, 0) != 0 && errno == EISDIR) ::unlinkat(Fd, e->d_name, AT_REMOVEDIR);
  }
  ::closedir(dir);
  return true;
}

// A name of one entry in a folder, never a path leading elsewhere.
bool OneName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of("/") == std::string::npos;
}

}  // namespace

bool SysGetFileInfo(const std::string& Path, bool FollowLinks, TSysFileInfo& Info, std::string* Error) {
  struct stat st;
  const int r = FollowLinks ? ::stat(Path.c_str(), &st) : ::lstat(Path.c_str(), &st);
  if (r != 0) {
    Info = TSysFileInfo{};
    Info.Kind = errno == ENOENT ? TSysFileKind::Missing : TSysFileKind::Other;
    SetError(Error, errno);
    return false;
  }
  Info.Kind = KindOfMode(st.st_mode);
  Info.Size = static_cast<int64_t>(st.st_size);
  Info.Links = static_cast<uint32_t>(st.st_nlink);
  return true;
}

TSysFileKind SysFileKind(const std::string& Path, bool FollowLinks) {
  TSysFileInfo info;
  return !Path.empty() && SysGetFileInfo(Path, FollowLinks, info) ? info.Kind : TSysFileKind::Missing;
}

bool SysGetOpenFileInfo(std::FILE* File, TSysFileInfo& Info) {
  Info = TSysFileInfo{};
  struct stat st;
  if (!File || ::fstat(fileno(File), &st) != 0) return false;
  Info.Kind = KindOfMode(st.st_mode);
  Info.Size = static_cast<int64_t>(st.st_size);
  Info.Links = static_cast<uint32_t>(st.st_nlink);
  return true;
}

bool SysDeleteFile(const std::string& Path) { return !Path.empty() && ::unlink(Path.c_str()) == 0; }

bool SysRenameFile(const std::string& From, const std::string& To, std::string* Error) {
  if (::rename(From.c_str(), To.c_str()) == 0) return true;
  SetError(Error, errno);
  return false;
}

std::FILE* SysOpenFile(const std::string& Path, const char* Mode) { return std::fopen(Path.c_str(), Mode); }

namespace sysposix {
TSysReadResult ReadOpenFile(int Fd, int64_t MaxBytes, std::string& Text) {
  int64_t size = 0;
  TSysReadResult r = TSysReadResult::Done;
  std::FILE* f = StreamOpenFile(Fd, MaxBytes, r, size);
  if (!f) return r;
  // The size is read again from what comes: a file that grows meanwhile is cut off at the bound.
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (static_cast<int64_t>(Text.size() + n) > MaxBytes) {
      r = TSysReadResult::TooLarge;
      break;
    }
    Text.append(buf, n);
  }
  if (r == TSysReadResult::Done && std::ferror(f)) r = TSysReadResult::Failed;
  std::fclose(f);
  return r;
}

std::FILE* StreamOpenFile(int Fd, int64_t MaxBytes, TSysReadResult& Result, int64_t& Size) {
  struct stat st;
  Result = TSysReadResult::Failed;
  if (::fstat(Fd, &st) != 0) Result = TSysReadResult::Failed;
  else if (!S_ISREG(st.st_mode)) Result = TSysReadResult::NotRegular;
  else if (st.st_size > MaxBytes) Result = TSysReadResult::TooLarge;
  else Result = TSysReadResult::Done;
  // Opened without blocking so that a FIFO never held the open up; a regular file reads the
  // same either way, and the stream wants plain reads.
  const int flags = ::fcntl(Fd, F_GETFL);
  if (Result == TSysReadResult::Done && (flags < 0 || ::fcntl(Fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
    Result = TSysReadResult::Failed;
  std::FILE* f = Result == TSysReadResult::Done ? ::fdopen(Fd, "rb") : nullptr;
  if (!f) {
    if (Result == TSysReadResult::Done) Result = TSysReadResult::Failed;
    ::close(Fd);
    return nullptr;
  }
  Size = static_cast<int64_t>(st.st_size);
  return f;
}
}  // namespace sysposix

TSysReadResult SysReadRegularFile(const std::string& Path, int64_t MaxBytes, std::string& Text) {
  Text.clear();
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? TSysReadResult::Missing : TSysReadResult::Failed;
  return ReadOpenFile(fd, MaxBytes, Text);
}

std::FILE* SysOpenRegularFile(const std::string& Path, int64_t MaxBytes, TSysReadResult& Result, int64_t& Size) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    Result = errno == ENOENT || errno == ENOTDIR ? TSysReadResult::Missing : TSysReadResult::Failed;
    return nullptr;
  }
  return StreamOpenFile(fd, MaxBytes, Result, Size);
}

std::vector<std::string> SysArguments(int Argc, char** Argv) {
  std::vector<std::string> Args;
  for (int I = 1; I < Argc; ++I) Args.emplace_back(Argv[I]);
  return Args;
}

std::filesystem::path SysFsPath(const std::string& Path) { return std::filesystem::path(Path); }

std::FILE* SysCreateNewFile(const std::string& Path) { return std::fopen(Path.c_str(), "wbx"); }

bool SysSyncFile(std::FILE* File) { return std::fflush(File) == 0 && ::fsync(fileno(File)) == 0; }

std::string SysResolveLinks(const std::string& Path) {
  std::string path = Path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // A link someone else planted (in a folder of theirs that root writes into, say) could
    // point anywhere: only the user's own links and root's are followed.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return std::string();
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<size_t>(n) >= buf.size()) return std::string();
    std::string target(buf.data(), static_cast<size_t>(n));
    if (target.empty()) return std::string();
    if (target[0] == '/') {
      path = target;
    } else {
      // Relative to the folder that holds the link.
      size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
  }
  return std::string();
}

bool SysMayWrite(const std::string& Path) {
  struct stat st;
  if (::stat(Path.c_str(), &st) != 0) return false;
  // Root passes every access() check, so no write bit at all is taken as a refusal too.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) == 0;
}

TSysReplaceResult SysReplaceFile(const std::string& Path, const TSysFileFill& Fill, std::optional<uint32_t> Mode) {
  struct stat old;
  const bool exists = ::stat(Path.c_str(), &old) == 0;
  const size_t slash = Path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string("./") : Path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? Path : Path.substr(slash + 1);
  std::string tmpl = folder + "." + name + ".XXXXXX";
  std::vector<char> temp(tmpl.begin(), tmpl.end());
  temp.push_back('\0');
  TTempFile file;
  file.Dir = AT_FDCWD;
  file.Fd = ::mkstemp(temp.data());
  // Only a folder that refuses the new file is written around; a full disk, a quota or no
  // free descriptor would cut the old file short in place as well.
  if (file.Fd < 0) return RefusedForRights(errno) ? TSysReplaceResult::UseInPlace : TSysReplaceResult::Failed;
  file.Name = temp.data();
  mode_t mode;
  if (exists) {
    struct stat mine;
    if (::fstat(file.Fd, &mine) != 0) return TSysReplaceResult::Failed;
    // A file someone else owns must not become ours by the rename.
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(file.Fd, old.st_uid, old.st_gid) != 0)
      return TSysReplaceResult::UseInPlace;
    mode = old.st_mode & 07777;
  } else {
    // A new file gets the usual mode under the umask.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (Mode) mode = static_cast<mode_t>(*Mode & 07777);
  if (::fchmod(file.Fd, mode) != 0) return TSysReplaceResult::UseInPlace;
  int64_t length = 0;
  if (!FillFd(file.Fd, Fill, length) || ::fsync(file.Fd) != 0) return TSysReplaceResult::Failed;
  const int fd = file.Fd;
  file.Fd = -1;
  if (::close(fd) != 0) return TSysReplaceResult::Failed;
  if (::rename(temp.data(), Path.c_str()) != 0)
    return RefusedForRights(errno) ? TSysReplaceResult::UseInPlace : TSysReplaceResult::Failed;
  file.Kept = true;
  return TSysReplaceResult::Done;
}

bool SysWriteFileInPlace(const std::string& Path, const TSysFileFill& Fill, std::optional<uint32_t> Mode) {
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, Mode ? static_cast<mode_t>(*Mode) : 0666);
  if (fd < 0) return false;
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{fd};
  int64_t length = 0;
  return FillFd(fd, Fill, length) && ::ftruncate(fd, static_cast<off_t>(length)) == 0 &&
         (!Mode || ::fchmod(fd, static_cast<mode_t>(*Mode & 07777)) == 0) && ::fsync(fd) == 0;
}

bool SysMakeFolder(const std::string& Path, bool Private, std::string* Error) {
  if (::mkdir(Path.c_str(), Private ? 0700 : 0755) == 0) return true;
  SetError(Error, errno);
  return false;
}

std::string SysMakeUniqueFolder(const std::string& Prefix, std::string& Error) {
  std::string name = Prefix + "XXXXXX";
  if (!::mkdtemp(name.data())) {
    Error = ErrorText(errno);
    return std::string();
  }
  return name;
}

bool SysRemoveEmptyFolder(const std::string& Path, std::string* Error) {
  if (::rmdir(Path.c_str()) == 0 || errno == ENOENT) return true;
  SetError(Error, errno);
  return false;
}

bool SysListFolder(const std::string& Path, std::vector<std::string>& Names) {
  Names.clear();
  DIR* dir = ::opendir(Path.c_str());
  if (!dir) return false;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) Names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  return true;
}

bool SysClearFolder(const std::string& Path) { return ClearOpenFolder(OpenFolderNoFollow(Path)); }

void SysRemoveTree(const std::string& Path) {
  struct stat st;
  if (::lstat(Path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(Path.c_str());
    return;
  }
  // A folder made read-only (as tests do) must take the removal of its entries.
  ::chmod(Path.c_str(), 0700);
  std::vector<std::string> names;
  if (SysListFolder(Path, names))
    for (const std::string& n : names) SysRemoveTree(WithSlash(Path) + n);
  ::rmdir(Path.c_str());
}

std::string SysTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? std::string(tmp) : std::string("/tmp");
}

std::optional<std::string> SysUserRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!OwnRuntimeDir(runtime)) return std::nullopt;
  return StripTrailingSlash(runtime);
}

std::string SysUserPrivateFolder() {
  if (const auto runtime = SysUserRuntimeFolder()) return WithSlash(*runtime) + "quillmere";
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = SafeTempDir(tmp) ? std::string(tmp) : std::string("/tmp");
  return WithSlash(base) + "quillmere-" + std::to_string(::getuid());
}

void SysMakePrivateFolder(const std::string& Dir) {
  const std::string d = StripTrailingSlash(Dir);
  if (::mkdir(d.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create folder " + d + ": " + ErrorText(errno));
  // What is checked is the folder opened, never a link, so that nothing put in its place
  // between the look and the open passes.
  const int fd = OpenFolderNoFollow(d);
  if (fd < 0) {
    if (errno == ENOTDIR || errno == ELOOP)
      throw std::runtime_error(d + " is not a directory (a link or a file is in its place)");
    throw std::runtime_error("cannot examine folder " + d + ": " + ErrorText(errno));
  }
  struct stat st;
  const int r = ::fstat(fd, &st);
  const int error = errno;
  ::close(fd);
  if (r != 0) throw std::runtime_error("cannot examine folder " + d + ": " + ErrorText(error));
  if (st.st_uid != ::getuid()) throw std::runtime_error(d + " is owned by another user");
  if ((st.st_mode & 077) != 0) throw std::runtime_error(d + " is open to other users (mode must be 0700)");
}

std::unique_ptr<TSysFolderLock> TSysFolderLock::Hold(const std::string& Dir, bool Wait) {
  const int fd = OpenFolderNoFollow(Dir);
  if (fd < 0) return nullptr;
  // A waiting holder tries again shortly rather than block in the system, so that a
  // termination signal ends the wait: the lock is only ever held for a short step.
  int r;
  for (;;) {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
    if (r == 0) break;
    if (errno == EINTR) continue;
    if (!Wait || errno != EWOULDBLOCK || SysEndRequested()) break;
    SysSleepMs(5);
  }
  if (r != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TSysFolderLock>(new TSysFolderLock(StripTrailingSlash(Dir), fd));
}

TSysFolderLock::~TSysFolderLock() { ::close(static_cast<int>(FHandle)); }

bool TSysFolderLock::RemoveFolder(std::string* Error) {
  const size_t slash = FPath.find_last_of('/');
  const std::string parentPath = slash == std::string::npos ? "." : slash == 0 ? "/" : FPath.substr(0, slash);
  const std::string name = slash == std::string::npos ? FPath : FPath.substr(slash + 1);
  const int parent = OpenFolderNoFollow(parentPath);
  if (parent < 0) {
    if (errno == ENOENT) return true;
    SetError(Error, errno);
    return false;
  }
  // The name must still stand for the held folder: one put in its place stays.
  struct stat held, named;
  bool ok = ::fstat(static_cast<int>(FHandle), &held) == 0;
  if (ok && ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    ok = errno == ENOENT;
    if (!ok) SetError(Error, errno);
    ::close(parent);
    return ok;
  }
  if (ok && (named.st_dev != held.st_dev || named.st_ino != held.st_ino)) {
    if (Error) *Error = "the folder was moved and another is in its place";
    ::close(parent);
    return false;
  }
  ok = ok && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
  if (!ok) SetError(Error, errno);
  ::close(parent);
  return ok;
}

bool TSysFolderLock::Clear() {
  return ClearOpenFolder(::openat(static_cast<int>(FHandle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool TSysFolderLock::RemoveFile(const std::string& Name) {
  return OneName(Name) && ::unlinkat(static_cast<int>(FHandle), Name.c_str(), 0) == 0;
}

std::string SysProgramPath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  return n <= 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

std::optional<std::string> SysGetEnv(const std::string& Name) {
  const char* v = std::getenv(Name.c_str());
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void SysSetEnv(const std::string& Name, const std::string& Value) { ::setenv(Name.c_str(), Value.c_str(), 1); }

void SysUnsetEnv(const std::string& Name) { ::unsetenv(Name.c_str()); }

int64_t SysProcessId() { return static_cast<int64_t>(::getpid()); }

void SysIgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

bool SysProcessAlive(int64_t Id) {
  if (Id <= 0 || Id > INT32_MAX) return false;
  // EPERM: it exists but belongs to someone else.
  return ::kill(static_cast<pid_t>(Id), 0) == 0 || errno == EPERM;
}

int64_t SysStartProgram(const std::string& Path, const std::vector<std::string>& Args) {
  std::vector<std::string> words = {Path};
  words.insert(words.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return ::posix_spawn(&pid, Path.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

bool SysProgramEnded(int64_t Id) {
  int status = 0;
  const pid_t r = ::waitpid(static_cast<pid_t>(Id), &status, WNOHANG);
  // ECHILD: reaped already, or never ours.
  return r == static_cast<pid_t>(Id) || (r < 0 && errno == ECHILD);
}

void SysEndProgram(int64_t Id, uint32_t WaitMs) {
  const pid_t pid = static_cast<pid_t>(Id);
  ::kill(pid, SIGTERM);
  for (uint32_t waited = 0; waited < WaitMs; waited += 10) {
    if (SysProgramEnded(Id)) return;
    SysSleepMs(10);
  }
  if (SysProgramEnded(Id)) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int SysCommandExitCode(int SystemResult) {
  return SystemResult != -1 && WIFEXITED(SystemResult) ? WEXITSTATUS(SystemResult) : -1;
}

// ---- The user's folders ----

bool SysMayCreateIn(const std::string& Path) {
  // Asked of the effective user, who is the one that would write; EROFS says no as well.
  return ::faccessat(AT_FDCWD, Path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 &&
         SysFileKind(Path, true) == TSysFileKind::Folder;
}

std::optional<std::string> SysUserSettingsFolder() {
  // The XDG rules: a relative value is invalid and is ignored.
  if (auto Config = SysGetEnv("XDG_CONFIG_HOME"); Config && !Config->empty() && (*Config)[0] == '/')
    return (Config->back() == '/' ? *Config : *Config + "/") + "quillmere";
  if (auto Home = SysGetEnv("HOME"); Home && !Home->empty() && (*Home)[0] == '/')
    return (Home->back() == '/' ? *Home : *Home + "/") + ".config/quillmere";
  return std::nullopt;
}

// ---- Waiting ----

void SysSleepMs(uint32_t Ms) {
  if (Ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

}  // namespace qm
