// Working below an opened folder on POSIX systems: TSysFolder, by descriptors (openat and its
// kin), so that what is checked and what is used are the same files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "sys/uSysFiles.h"
#include "sys/uSysPosixParts.h"

namespace qm {

using namespace sysposix;

namespace {

constexpr int MaxLinkHops = 40;

// A link may be followed when the running user or root made it.
bool MayFollow(const struct stat& Link) { return Link.st_uid == ::geteuid() || Link.st_uid == 0; }

std::string ReadLinkAt(int Dir, const std::string& Name, size_t Size) {
  std::vector<char> buf((Size > 0 ? Size : 255) + 1);
  const ssize_t n = ::readlinkat(Dir, Name.c_str(), buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::string();
  return std::string(buf.data(), static_cast<size_t>(n));
}

int DupFolder(int Fd) { return ::fcntl(Fd, F_DUPFD_CLOEXEC, 0); }

// Where a walk below a folder went wrong, in words.
struct TWalk {
  int Hops = 0;
  std::string Why;
  int Code = 0;  // errno's value; 0 for a link that may not be followed
  void Fail(const std::string& Name, int Error) { Fail(Name, ErrorText(Error), Error); }
  void Fail(const std::string& Name, const std::string& Reason, int Error = 0) {
    if (!Why.empty()) return;
    Why = Name + ": " + Reason;
    Code = Error;
  }
};

int OpenFolderAt(int Base, const std::string& Path, bool Make, TWalk& Walk);

// Follows the link Name in Dir (its stat in Link) to the folder it names; -1 when it may not
// be followed or leads nowhere.
int FollowFolderLink(int Dir, const std::string& Name, const struct stat& Link, TWalk& Walk) {
  if (!MayFollow(Link)) {
    Walk.Fail(Name, "a link that belongs to another user");
    return -1;
  }
  if (++Walk.Hops > MaxLinkHops) {
    Walk.Fail(Name, ELOOP);
    return -1;
  }
  const std::string target = ReadLinkAt(Dir, Name, static_cast<size_t>(Link.st_size));
  if (target.empty()) {
    Walk.Fail(Name, "an unreadable link");
    return -1;
  }
  return OpenFolderAt(Dir, target, false, Walk);
}

// Opens the folder Path below the open folder Base (an absolute Path from the root), one part
// at a time and never through a link that may not be followed. Make: missing parts are made.
int OpenFolderAt(int Base, const std::string& Path, bool Make, TWalk& Walk) {
  int fd = !Path.empty() && Path[0] == '/' ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : DupFolder(Base);
  if (fd < 0) {
    Walk.Fail(Path, errno);
    return -1;
  }
  size_t at = 0;
  while (at < Path.size()) {
    size_t end = Path.find('/', at);
    if (end == std::string::npos) end = Path.size();
    const std::string part = Path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && Make && (::mkdirat(fd, part.c_str(), 0755) == 0 || errno == EEXIST))
      next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      struct stat st;
      if ((error == ELOOP || error == ENOTDIR) && ::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode)) {
        next = FollowFolderLink(fd, part, st, Walk);
      } else {
        Walk.Fail(part, error);
      }
    }
    ::close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  return fd;
}

// Where Name below Base leads: the open folder that holds it (in Dir, for the caller to close)
// and its name there, which is no link, or nothing yet.
bool ResolveAt(int Base, const std::string& Name, int& Dir, std::string& Leaf, TWalk& Walk) {
  const size_t slash = Name.rfind('/');
  Leaf = slash == std::string::npos ? Name : Name.substr(slash + 1);
  if (Leaf.empty() || Leaf == "." || Leaf == "..") {
    Walk.Fail(Name, EISDIR);
    return false;
  }
  Dir = slash == std::string::npos ? DupFolder(Base) : OpenFolderAt(Base, Name.substr(0, slash + 1), false, Walk);
  if (Dir < 0) {
    Walk.Fail(Name, errno);
    return false;
  }
  struct stat st;
  if (::fstatat(Dir, Leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return true;
  std::string why;
  int code = 0;
  if (!MayFollow(st)) why = "a link that belongs to another user";
  else if (++Walk.Hops > MaxLinkHops) why = ErrorText(code = ELOOP);
  const std::string target = why.empty() ? ReadLinkAt(Dir, Leaf, static_cast<size_t>(st.st_size)) : std::string();
  if (why.empty() && target.empty()) why = "an unreadable link";
  if (!why.empty()) {
    Walk.Fail(Name, why, code);
    ::close(Dir);
    return false;
  }
  int next = -1;
  std::string nextLeaf;
  const bool ok = ResolveAt(Dir, target, next, nextLeaf, Walk);
  ::close(Dir);
  if (!ok) return false;
  Dir = next;
  Leaf = nextLeaf;
  return true;
}

// A name for a new file beside Leaf that nobody else has.
int CreateTempAt(int Dir, const std::string& Leaf, std::string& Temp) {
  static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int tries = 0; tries < 100; ++tries) {
    uint64_t bits = 0;
    if (::getentropy(&bits, sizeof bits) != 0) return -1;
    Temp = "." + Leaf + ".";
    for (int i = 0; i < 6; ++i, bits /= 62) Temp += Letters[bits % 62];
    const int fd = ::openat(Dir, Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::unique_ptr<TSysFolder> TSysFolder::Open(const std::string& Path, std::string* Error) {
  TWalk walk;
  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int fd = here < 0 ? -1 : OpenFolderAt(here, Path, false, walk);
  if (here >= 0) ::close(here);
  if (fd < 0) {
    if (Error) *Error = walk.Why.empty() ? ErrorText(errno) : walk.Why;
    return nullptr;
  }
  return std::unique_ptr<TSysFolder>(new TSysFolder(StripTrailingSlash(Path), fd));
}

TSysFolder::~TSysFolder() { ::close(static_cast<int>(FHandle)); }

bool TSysFolder::OwnedByUser() const {
  struct stat st;
  return ::fstat(static_cast<int>(FHandle), &st) == 0 && st.st_uid == ::geteuid();
}

std::unique_ptr<TSysFolder> TSysFolder::OpenFolder(const std::string& Name, bool Make, std::string* Error) const {
  TWalk walk;
  const int fd = OpenFolderAt(static_cast<int>(FHandle), Name, Make, walk);
  if (fd < 0) {
    if (Error) *Error = walk.Why;
    return nullptr;
  }
  return std::unique_ptr<TSysFolder>(new TSysFolder(WithSlash(FPath) + StripTrailingSlash(Name), fd));
}

TSysFileKind TSysFolder::Kind(const std::string& Name) const {
  TWalk walk;
  int dir;
  std::string leaf;
  if (!ResolveAt(static_cast<int>(FHandle), Name, dir, leaf, walk))
    return walk.Code == ENOENT || walk.Code == ENOTDIR ? TSysFileKind::Missing : TSysFileKind::Other;
  struct stat st;
  const bool there = ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  ::close(dir);
  return there ? KindOfMode(st.st_mode) : TSysFileKind::Missing;
}

namespace {
// Opens the file Name leads to below Base for reading, without blocking; -1 with Result
// (Missing or Failed) and the reason in Error.
int OpenForReading(int Base, const std::string& Name, TSysReadResult& Result, std::string* Error) {
  TWalk walk;
  int dir;
  std::string leaf;
  Result = TSysReadResult::Failed;
  if (!ResolveAt(Base, Name, dir, leaf, walk)) {
    if (walk.Code == ENOENT || walk.Code == ENOTDIR) Result = TSysReadResult::Missing;
    else if (Error) *Error = walk.Why;
    return -1;
  }
  const int fd = ::openat(dir, leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  const int error = errno;
  ::close(dir);
  if (fd < 0) {
    if (error == ENOENT) Result = TSysReadResult::Missing;
    else if (Error) *Error = ErrorText(error);
  }
  return fd;
}
}  // namespace

TSysReadResult TSysFolder::ReadFile(const std::string& Name, int64_t MaxBytes, std::string& Text,
                                    std::string* Error) const {
  Text.clear();
  TSysReadResult r;
  const int fd = OpenForReading(static_cast<int>(FHandle), Name, r, Error);
  return fd < 0 ? r : ReadOpenFile(fd, MaxBytes, Text);
}

std::FILE* TSysFolder::OpenFile(const std::string& Name, int64_t MaxBytes, TSysReadResult& Result, int64_t& Size,
                                std::string* Error) const {
  const int fd = OpenForReading(static_cast<int>(FHandle), Name, Result, Error);
  return fd < 0 ? nullptr : StreamOpenFile(fd, MaxBytes, Result, Size);
}

bool TSysFolder::MayWrite(const std::string& Name) const {
  TWalk walk;
  int dir;
  std::string leaf;
  if (!ResolveAt(static_cast<int>(FHandle), Name, dir, leaf, walk)) return false;
  struct stat st;
  bool ok = true;
  if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // As SysMayWrite: no write bit at all is the owner's "keep out", to root too.
    ok = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::faccessat(dir, leaf.c_str(), W_OK, AT_EACCESS) == 0;
  } else {
    ok = errno == ENOENT;
  }
  ::close(dir);
  return ok;
}

bool TSysFolder::WriteFile(const std::string& Name, const TSysFileFill& Fill, std::optional<uint32_t> Mode,
                           std::string* Error) const {
  TWalk walk;
  int dir;
  std::string leaf;
  if (!ResolveAt(static_cast<int>(FHandle), Name, dir, leaf, walk)) {
    if (Error) *Error = walk.Why;
    return false;
  }
  struct TDirCloser {
    int Fd;
    ~TDirCloser() { ::close(Fd); }
  } closer{dir};
  auto fail = [&](int Code) {
    SetError(Error, Code);
    return false;
  };
  struct stat old;
  const bool exists = ::fstatat(dir, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    if (Error) *Error = "not a regular file";
    return false;
  }
  {
    TTempFile temp;
    temp.Dir = dir;
    temp.Fd = CreateTempAt(dir, leaf, temp.Name);
    if (temp.Fd < 0) {
      temp.Name.clear();
      if (!RefusedForRights(errno)) return fail(errno);
    } else {
      mode_t mode;
      if (exists) {
        mode = old.st_mode & 07777;
      } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
      }
      if (Mode) mode = static_cast<mode_t>(*Mode & 07777);
      struct stat mine;
      // A file someone else owns must not become ours by the rename.
      const bool kept = ::fstat(temp.Fd, &mine) == 0 &&
                        (!exists || (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid) ||
                         ::fchown(temp.Fd, old.st_uid, old.st_gid) == 0) &&
                        ::fchmod(temp.Fd, mode) == 0;
      if (kept) {
        int64_t length = 0;
        const bool written = FillFd(temp.Fd, Fill, length) && ::fsync(temp.Fd) == 0;
        const int error = errno;
        const int fd = temp.Fd;
        temp.Fd = -1;
        if (::close(fd) == 0 && written && ::renameat(dir, temp.Name.c_str(), dir, leaf.c_str()) == 0) {
          temp.Kept = true;
          return true;
        }
        const int renameError = written ? errno : error;
        if (!RefusedForRights(renameError)) return fail(renameError);
      }
    }
  }
  // The folder takes no new file: the file itself is written, when it may be.
  const int fd = ::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, Mode ? *Mode : 0666);
  if (fd < 0) return fail(errno);
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } fileCloser{fd};
  int64_t length = 0;
  if (!FillFd(fd, Fill, length) || ::ftruncate(fd, static_cast<off_t>(length)) != 0 || ::fsync(fd) != 0)
    return fail(errno);
  return true;
}

bool TSysFolder::RemoveFile(const std::string& Name) const {
  TWalk walk;
  int dir;
  std::string leaf;
  if (!ResolveAt(static_cast<int>(FHandle), Name, dir, leaf, walk)) return false;
  const bool ok = ::unlinkat(dir, leaf.c_str(), 0) == 0;
  ::close(dir);
  return ok;
}

bool TSysFolder::RemoveEmptyFolder(const std::string& Name) const {
  const size_t slash = StripTrailingSlash(Name).rfind('/');
  TWalk walk;
  const int dir = slash == std::string::npos ? DupFolder(static_cast<int>(FHandle))
                                             : OpenFolderAt(static_cast<int>(FHandle), Name.substr(0, slash), false, walk);
  if (dir < 0) return false;
  const std::string leaf = StripTrailingSlash(Name).substr(slash == std::string::npos ? 0 : slash + 1);
  const bool ok = ::unlinkat(dir, leaf.c_str(), AT_REMOVEDIR) == 0;
  ::close(dir);
  return ok;
}

}  // namespace qm
