// The system services on Windows: what uSysFiles.h promises, through the wide-character
// Win32 calls (paths and texts converted from and to UTF-8) and the C runtime's wide calls
// where a FILE* or errno is wanted. Links are reparse points and never followed where the
// POSIX side does not follow them; the "mode" rules of POSIX become attribute, owner and
// access-list rules, and a comment says where a check has no counterpart.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <random>
#include <stdexcept>

#include "sys/uSysCommandLine.h"
#include "sys/uSysFiles.h"
#include "sys/uSysSync.h"

namespace qm {

namespace {

// ---- Text ----

std::wstring Wide(const std::string& Text) {
  if (Text.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), w.data(), n);
  return w;
}

std::string Utf8(const wchar_t* Text, size_t Length) {
  if (Length == 0) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, Text, static_cast<int>(Length), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Text, static_cast<int>(Length), s.data(), n, nullptr, nullptr);
  return s;
}

std::string Utf8(const std::wstring& Text) { return Utf8(Text.data(), Text.size()); }

// A path for the wide calls: '/' becomes '\', which some calls (and the "\\?\" forms) need.
std::wstring WidePath(const std::string& Path) {
  std::wstring w = Wide(Path);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

bool IsSeparator(char C) { return C == '/' || C == '\\'; }

std::string StripTrailingSeparator(std::string Path) {
  while (Path.size() > 1 && IsSeparator(Path.back()) && !(Path.size() == 3 && Path[1] == ':')) Path.pop_back();
  return Path;
}

std::string WithSeparator(const std::string& Path) {
  return Path.empty() || IsSeparator(Path.back()) ? Path : Path + "\\";
}

std::string ErrorText(DWORD Code) {
  wchar_t* buf = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD n = ::FormatMessageW(flags, nullptr, Code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = n ? Utf8(buf, n) : "error " + std::to_string(Code);
  if (buf) ::LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}

void SetError(std::string* Error, DWORD Code) {
  if (Error) *Error = ErrorText(Code);
}

bool IsMissingError(DWORD Code) {
  return Code == ERROR_FILE_NOT_FOUND || Code == ERROR_PATH_NOT_FOUND || Code == ERROR_INVALID_NAME;
}

// The C runtime's errno for the failures callers tell apart.
int ErrnoOf(DWORD Code) {
  switch (Code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// ---- Handles ----

struct THandle {
  HANDLE H = INVALID_HANDLE_VALUE;
  explicit THandle(HANDLE Handle) : H(Handle) {}
  ~THandle() {
    if (H != INVALID_HANDLE_VALUE) ::CloseHandle(H);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  bool Valid() const { return H != INVALID_HANDLE_VALUE; }
};

const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens Path (a file or a folder) to read its attributes; the link itself unless Follow.
HANDLE OpenForInfo(const std::string& Path, bool Follow) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (Follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(WidePath(Path).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

TSysFileKind KindOfAttributes(DWORD Attributes, bool Follow) {
  if (!Follow && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return TSysFileKind::Link;
  if (Attributes & FILE_ATTRIBUTE_DIRECTORY) return TSysFileKind::Folder;
  if (Attributes & FILE_ATTRIBUTE_DEVICE) return TSysFileKind::Other;
  return TSysFileKind::File;
}

bool WriteAll(HANDLE H, const void* Data, size_t Size) {
  const char* p = static_cast<const char*>(Data);
  size_t done = 0;
  while (done < Size) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(Size - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(H, p + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

bool MoveTo(HANDLE H, int64_t Offset) {
  LARGE_INTEGER at;
  at.QuadPart = Offset;
  return ::SetFilePointerEx(H, at, nullptr, FILE_BEGIN) != 0;
}

// A handle written from its start by a fill; Length is how far the fill got.
class THandleSink final : public TSysFileSink {
 public:
  explicit THandleSink(HANDLE H) : FH(H) {}
  bool Put(const void* Data, size_t Size) override {
    if (!WriteAll(FH, Data, Size)) return false;
    FLength += static_cast<int64_t>(Size);
    return true;
  }
  bool PutAt(int64_t Offset, const void* Data, size_t Size) override {
    // Only over what is written already; the end is where the next Put goes on.
    if (Offset < 0 || Offset + static_cast<int64_t>(Size) > FLength) return false;
    return MoveTo(FH, Offset) && WriteAll(FH, Data, Size) && MoveTo(FH, FLength);
  }
  int64_t Length() const { return FLength; }

 private:
  HANDLE FH;
  int64_t FLength = 0;
};

// ---- Security ----

// A copy of the process user's SID and of the owner its new files get (an administrator's
// elevated token makes the Administrators group the owner of what it creates).
struct TUserSids {
  std::vector<BYTE> User, DefaultOwner;
};

TUserSids CurrentUserSids() {
  TUserSids sids;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return sids;
  auto query = [&](TOKEN_INFORMATION_CLASS Class, std::vector<BYTE>& Out) {
    DWORD size = 0;
    ::GetTokenInformation(token, Class, nullptr, 0, &size);
    std::vector<BYTE> buf(size);
    if (size == 0 || !::GetTokenInformation(token, Class, buf.data(), size, &size)) return;
    PSID sid = Class == TokenUser ? reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid
                                  : reinterpret_cast<TOKEN_OWNER*>(buf.data())->Owner;
    Out.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + ::GetLengthSid(sid));
  };
  query(TokenUser, sids.User);
  query(TokenOwner, sids.DefaultOwner);
  ::CloseHandle(token);
  return sids;
}

bool SameSid(PSID Sid, const std::vector<BYTE>& Other) {
  return Sid && !Other.empty() && ::EqualSid(Sid, const_cast<BYTE*>(Other.data()));
}

// The owner and the access list of a file, as bytes to compare.
struct TSecurity {
  bool Known = false;
  std::vector<BYTE> Owner, Dacl;
};

TSecurity SecurityOf(HANDLE H) {
  TSecurity s;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetSecurityInfo(H, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return s;
  s.Known = true;
  if (owner) s.Owner.assign(static_cast<BYTE*>(owner), static_cast<BYTE*>(owner) + ::GetLengthSid(owner));
  if (dacl) s.Dacl.assign(reinterpret_cast<BYTE*>(dacl), reinterpret_cast<BYTE*>(dacl) + dacl->AclSize);
  ::LocalFree(sd);
  return s;
}

std::string RandomName(size_t Length) {
  static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::random_device device;
  std::string s;
  for (size_t i = 0; i < Length; ++i) s += Letters[device() % (sizeof(Letters) - 1)];
  return s;
}

// Removes a file, also one marked read-only, or the link (a folder reparse point) itself.
bool DeleteName(const std::wstring& Path) {
  const DWORD a = ::GetFileAttributesW(Path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return (a & FILE_ATTRIBUTE_REPARSE_POINT) && ::RemoveDirectoryW(Path.c_str());
  if (::DeleteFileW(Path.c_str())) return true;
  return (a & FILE_ATTRIBUTE_READONLY) && ::SetFileAttributesW(Path.c_str(), a & ~FILE_ATTRIBUTE_READONLY) &&
         ::DeleteFileW(Path.c_str());
}

// Opens a folder for listing its entries (without Follow a reparse point is opened itself);
// shared with every other use, a folder lock's included.
HANDLE OpenFolderForListing(const std::string& Path, bool Follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (Follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(WidePath(StripTrailingSeparator(Path)).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE, ShareAll,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

// The entries of an open folder with their attributes. Read through the handle rather than
// FindFirstFile, which opens the folder again without sharing it with a deleter and so
// fails on a folder a TSysFolderLock holds.
bool ListWithAttributes(HANDLE Dir, std::vector<std::pair<std::string, DWORD>>& Entries) {
  Entries.clear();
  std::vector<unsigned char> buf(64 * 1024);
  FILE_INFO_BY_HANDLE_CLASS what = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(Dir, what, buf.data(), static_cast<DWORD>(buf.size())))
      return ::GetLastError() == ERROR_NO_MORE_FILES;
    what = FileIdBothDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buf.data() + at);
      const std::wstring name(e->FileName, e->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") Entries.emplace_back(Utf8(name), e->FileAttributes);
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
}

// The entries of folder Path (without Follow: not of a link in its place); false when Path is
// no folder that can be read.
bool ListFolder(const std::string& Path, bool Follow, std::vector<std::pair<std::string, DWORD>>& Entries) {
  Entries.clear();
  THandle dir(OpenFolderForListing(Path, Follow));
  BY_HANDLE_FILE_INFORMATION data;
  return dir.Valid() && ::GetFileInformationByHandle(dir.H, &data) &&
         KindOfAttributes(data.dwFileAttributes, Follow) == TSysFileKind::Folder && ListWithAttributes(dir.H, Entries);
}

// A name of one entry in a folder, never a path leading elsewhere.
bool OneName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

bool SysGetFileInfo(const std::string& Path, bool FollowLinks, TSysFileInfo& Info, std::string* Error) {
  Info = TSysFileInfo{};
  THandle h(OpenForInfo(Path, FollowLinks));
  BY_HANDLE_FILE_INFORMATION data;
  if (!h.Valid() || !::GetFileInformationByHandle(h.H, &data)) {
    const DWORD code = ::GetLastError();
    Info.Kind = IsMissingError(code) ? TSysFileKind::Missing : TSysFileKind::Other;
    SetError(Error, code);
    return false;
  }
  Info.Kind = KindOfAttributes(data.dwFileAttributes, FollowLinks);
  if (Info.Kind == TSysFileKind::File && ::GetFileType(h.H) != FILE_TYPE_DISK) Info.Kind = TSysFileKind::Other;
  Info.Size = static_cast<int64_t>((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  Info.Links = data.nNumberOfLinks;
  return true;
}

TSysFileKind SysFileKind(const std::string& Path, bool FollowLinks) {
  TSysFileInfo info;
  return !Path.empty() && SysGetFileInfo(Path, FollowLinks, info) ? info.Kind : TSysFileKind::Missing;
}

bool SysGetOpenFileInfo(std::FILE* File, TSysFileInfo& Info) {
  Info = TSysFileInfo{};
  if (!File) return false;
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(File)));
  BY_HANDLE_FILE_INFORMATION data;
  if (h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h, &data)) return false;
  Info.Kind = ::GetFileType(h) == FILE_TYPE_DISK ? KindOfAttributes(data.dwFileAttributes, true) : TSysFileKind::Other;
  Info.Size = static_cast<int64_t>((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  Info.Links = data.nNumberOfLinks;
  return true;
}

bool SysDeleteFile(const std::string& Path) { return !Path.empty() && DeleteName(WidePath(Path)); }

bool SysRenameFile(const std::string& From, const std::string& To, std::string* Error) {
  if (::MoveFileExW(WidePath(From).c_str(), WidePath(To).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  SetError(Error, ::GetLastError());
  return false;
}

std::FILE* SysOpenFile(const std::string& Path, const char* Mode) {
  return ::_wfopen(WidePath(Path).c_str(), Wide(Mode).c_str());
}

namespace {
// Opens Path for reading when it is a regular file of at most MaxBytes; Size is its size.
HANDLE OpenRegular(const std::string& Path, int64_t MaxBytes, TSysReadResult& Result, int64_t& Size) {
  THandle h(::CreateFileW(WidePath(Path).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
      Result = TSysReadResult::Missing;
      return INVALID_HANDLE_VALUE;
    }
    // A folder does not open as a file at all: it is there, but no regular file.
    const DWORD attributes = ::GetFileAttributesW(WidePath(Path).c_str());
    Result = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                 ? TSysReadResult::NotRegular
                 : TSysReadResult::Failed;
    return INVALID_HANDLE_VALUE;
  }
  BY_HANDLE_FILE_INFORMATION info;
  Result = TSysReadResult::Done;
  if (::GetFileType(h.H) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h.H, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    Result = TSysReadResult::NotRegular;
  else if ((Size = (int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow) > MaxBytes)
    Result = TSysReadResult::TooLarge;
  if (Result != TSysReadResult::Done) return INVALID_HANDLE_VALUE;
  const HANDLE r = h.H;
  h.H = INVALID_HANDLE_VALUE;
  return r;
}
}  // namespace

TSysReadResult SysReadRegularFile(const std::string& Path, int64_t MaxBytes, std::string& Text) {
  Text.clear();
  TSysReadResult result;
  int64_t size = 0;
  THandle h(OpenRegular(Path, MaxBytes, result, size));
  if (!h.Valid()) return result;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.H, buf, sizeof buf, &n, nullptr)) return TSysReadResult::Failed;
    if (n == 0) break;
    if (static_cast<int64_t>(Text.size()) + n > MaxBytes) return TSysReadResult::TooLarge;
    Text.append(buf, n);
  }
  return TSysReadResult::Done;
}

std::vector<std::string> SysArguments(int, char**) {
  const wchar_t* Line = ::GetCommandLineW();
  return SysSplitCommandLine(Line ? Utf8(Line, std::wcslen(Line)) : std::string());
}

std::filesystem::path SysFsPath(const std::string& Path) { return std::filesystem::path(WidePath(Path)); }

std::FILE* SysCreateNewFile(const std::string& Path) {
  // The C runtime here knows no "x" in fopen's mode; _O_EXCL gives the same.
  const int fd = ::_wopen(WidePath(Path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = ::_fdopen(fd, "wb");
  if (!f) ::_close(fd);
  return f;
}

bool SysSyncFile(std::FILE* File) {
  if (std::fflush(File) != 0) return false;
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(File)));
  if (h != INVALID_HANDLE_VALUE && ::FlushFileBuffers(h)) return true;
  errno = ErrnoOf(::GetLastError());
  return false;
}

std::string SysResolveLinks(const std::string& Path) {
  if (SysFileKind(Path, false) != TSysFileKind::Link) return Path;
  // Reading a link's own target takes the reparse data's private layout; the system's final
  // path of what the chain leads to serves as well. A link whose target is missing (or a
  // loop) cannot be opened, so it gives no file to write.
  THandle h(OpenForInfo(Path, true));
  if (!h.Valid()) return std::string();
  std::wstring buf(1024, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h.H, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = ::GetFinalPathNameByHandleW(h.H, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= buf.size()) return std::string();
  buf.resize(n);
  if (buf.rfind(L"\\\\?\\UNC\\", 0) == 0) buf = L"\\\\" + buf.substr(8);
  else if (buf.rfind(L"\\\\?\\", 0) == 0) buf = buf.substr(4);
  return Utf8(buf);
}

bool SysMayWrite(const std::string& Path) {
  const std::wstring w = WidePath(Path);
  const DWORD a = ::GetFileAttributesW(w.c_str());
  // Read-only is Windows' "no write bit"; administrators could clear it, so it is a refusal.
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_READONLY)) return false;
  // Opening for writing (without changing anything) asks the access list the real question.
  THandle h(::CreateFileW(w.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return h.Valid();
}

std::FILE* SysOpenRegularFile(const std::string& Path, int64_t MaxBytes, TSysReadResult& Result, int64_t& Size) {
  THandle h(OpenRegular(Path, MaxBytes, Result, Size));
  if (!h.Valid()) return nullptr;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h.H), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    Result = TSysReadResult::Failed;
    return nullptr;
  }
  h.H = INVALID_HANDLE_VALUE;  // the descriptor has it now
  std::FILE* f = ::_fdopen(fd, "rb");
  if (!f) {
    ::_close(fd);
    Result = TSysReadResult::Failed;
  }
  return f;
}

namespace {
// The last error says the folder refuses the temporary file or the rename itself (no right
// to add a file, no room for the longer name, the old file held open by another program), as
// against running out of something (a full disk, a quota) that writing in place needs too.
bool RefusedForRights() {
  switch (::GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_SHARING_VIOLATION:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    case ERROR_FILE_NOT_FOUND:  // Wine's answer to a name too long
    case ERROR_PATH_NOT_FOUND:
      return true;
    default:
      return false;
  }
}
}  // namespace

TSysReplaceResult SysReplaceFile(const std::string& Path, const TSysFileFill& Fill, std::optional<uint32_t>) {
  const std::wstring target = WidePath(Path);
  const size_t slash = Path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? Path : Path.substr(slash + 1);

  // An old file whose owner and access list cannot be read is not replaced (see below).
  const DWORD oldAttributes = ::GetFileAttributesW(target.c_str());
  const bool exists = oldAttributes != INVALID_FILE_ATTRIBUTES;
  TSecurity oldSecurity;
  if (exists) {
    THandle old(::CreateFileW(target.c_str(), READ_CONTROL, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
    if (old.Valid()) oldSecurity = SecurityOf(old.H);
  }

  std::wstring temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < 100 && h == INVALID_HANDLE_VALUE; ++tries) {
    temp = WidePath(folder + "." + name + "." + RandomName(6));
    h = ::CreateFileW(temp.c_str(), GENERIC_WRITE | READ_CONTROL, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  // Only a folder that refuses a new file for want of rights is written around; a full disk
  // or a quota would cut the old file short in place as well.
  if (h == INVALID_HANDLE_VALUE) return RefusedForRights() ? TSysReplaceResult::UseInPlace : TSysReplaceResult::Failed;
  // The new file goes whatever ends the write (a fill that throws included), unless renamed.
  struct TTemp {
    HANDLE& H;
    const std::wstring& Name;
    bool Kept = false;
    ~TTemp() {
      if (H != INVALID_HANDLE_VALUE) ::CloseHandle(H);
      if (!Kept) ::DeleteFileW(Name.c_str());
    }
  } guard{h, temp};
  if (exists) {
    // The replacement takes the folder's inherited access list and this user as owner. A
    // file owned by someone else, or with an access list of its own, keeps them only when
    // written in place (as a POSIX file whose owner cannot be kept).
    const TSecurity mine = SecurityOf(h);
    if (!oldSecurity.Known || !mine.Known || mine.Owner != oldSecurity.Owner || mine.Dacl != oldSecurity.Dacl)
      return TSysReplaceResult::UseInPlace;
  }
  THandleSink sink(h);
  if (!Fill(sink) || !::FlushFileBuffers(h)) return TSysReplaceResult::Failed;
  const bool closed = ::CloseHandle(h);
  h = INVALID_HANDLE_VALUE;
  if (!closed) return TSysReplaceResult::Failed;
  // The old file's hidden, system and archive marks go over to the new one.
  const DWORD kept =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (exists && (oldAttributes & kept) != 0 && !::SetFileAttributesW(temp.c_str(), oldAttributes & kept))
    return TSysReplaceResult::UseInPlace;
  if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return RefusedForRights() ? TSysReplaceResult::UseInPlace : TSysReplaceResult::Failed;
  guard.Kept = true;
  return TSysReplaceResult::Done;
}

bool SysWriteFileInPlace(const std::string& Path, const TSysFileFill& Fill, std::optional<uint32_t>) {
  THandle h(::CreateFileW(WidePath(Path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) return false;
  THandleSink sink(h.H);
  return Fill(sink) && MoveTo(h.H, sink.Length()) && ::SetEndOfFile(h.H) && ::FlushFileBuffers(h.H);
}

bool SysMakeFolder(const std::string& Path, bool Private, std::string* Error) {
  // Private or not: a folder takes the access list of the folder it is made in.
  if (::CreateDirectoryW(WidePath(Path).c_str(), nullptr)) return true;
  SetError(Error, ::GetLastError());
  return false;
}

std::string SysMakeUniqueFolder(const std::string& Prefix, std::string& Error) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = Prefix + RandomName(6);
    if (::CreateDirectoryW(WidePath(name).c_str(), nullptr)) return name;
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
      Error = ErrorText(code);
      return std::string();
    }
  }
  Error = ErrorText(ERROR_ALREADY_EXISTS);
  return std::string();
}

bool SysRemoveEmptyFolder(const std::string& Path, std::string* Error) {
  if (::RemoveDirectoryW(WidePath(Path).c_str())) return true;
  const DWORD code = ::GetLastError();
  if (IsMissingError(code)) return true;
  SetError(Error, code);
  return false;
}

bool SysListFolder(const std::string& Path, std::vector<std::string>& Names) {
  std::vector<std::pair<std::string, DWORD>> entries;
  Names.clear();
  if (!ListFolder(Path, true, entries)) return false;
  for (auto& e : entries) Names.push_back(std::move(e.first));
  return true;
}

bool SysClearFolder(const std::string& Path) {
  // Listed through a handle on the folder itself, so a link in its place is not entered.
  // Windows has no removal relative to an open folder, so entries go by path; a folder held
  // with TSysFolderLock cannot be renamed or swapped meanwhile.
  std::vector<std::pair<std::string, DWORD>> entries;
  if (!ListFolder(Path, false, entries)) return false;
  for (const auto& [name, attributes] : entries) {
    const std::wstring full = WidePath(WithSeparator(Path) + name);
    // A folder link is removed as the link; a real sub-folder only when empty.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) ::RemoveDirectoryW(full.c_str());
    else DeleteName(full);
  }
  return true;
}

void SysRemoveTree(const std::string& Path) {
  const std::wstring w = WidePath(Path);
  const DWORD a = ::GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    DeleteName(w);
    return;
  }
  std::vector<std::string> names;
  if (SysListFolder(Path, names))
    for (const std::string& n : names) SysRemoveTree(WithSeparator(Path) + n);
  if (a & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
  ::RemoveDirectoryW(w.c_str());
}

std::string SysTempFolder() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  return StripTrailingSeparator(Utf8(buf, n));
}

std::optional<std::string> SysUserRuntimeFolder() { return std::nullopt; }

std::string SysUserPrivateFolder() { return WithSeparator(SysTempFolder()) + "Quillmere"; }

void SysMakePrivateFolder(const std::string& Dir) {
  const std::string d = StripTrailingSeparator(Dir);
  const std::wstring w = WidePath(d);
  if (!::CreateDirectoryW(w.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    throw std::runtime_error("cannot create folder " + d + ": " + ErrorText(::GetLastError()));
  THandle h(::CreateFileW(w.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION data;
  if (!h.Valid() || !::GetFileInformationByHandle(h.H, &data))
    throw std::runtime_error("cannot examine folder " + d + ": " + ErrorText(::GetLastError()));
  if (KindOfAttributes(data.dwFileAttributes, false) != TSysFileKind::Folder)
    throw std::runtime_error(d + " is not a directory (a link or a file is in its place)");
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD code =
      ::GetSecurityInfo(h.H, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd);
  if (code != ERROR_SUCCESS) throw std::runtime_error("cannot examine folder " + d + ": " + ErrorText(code));
  const TUserSids me = CurrentUserSids();
  const bool mine = SameSid(owner, me.User) || SameSid(owner, me.DefaultOwner);
  ::LocalFree(sd);
  if (!mine) throw std::runtime_error(d + " is owned by another user");
  // No mode to check: made inside the user's own temporary folder, it inherits that
  // folder's access list, which lets in only the user, the system and administrators.
}

std::unique_ptr<TSysFolderLock> TSysFolderLock::Hold(const std::string& Dir, bool Wait) {
  // Held open with the right to delete it and shared with no other deleter: a second holder
  // (asking for the same right) is refused, and so is anyone removing or renaming the
  // folder. Files inside stay free to use. Windows has no waiting form of this, so a waiting
  // holder tries again shortly; the lock is only ever held for a short step.
  const std::string d = StripTrailingSeparator(Dir);
  const std::wstring w = WidePath(d);
  for (;;) {
    HANDLE h = ::CreateFileW(w.c_str(), FILE_LIST_DIRECTORY | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION data;
      if (!::GetFileInformationByHandle(h, &data) ||
          KindOfAttributes(data.dwFileAttributes, false) != TSysFileKind::Folder) {
        ::CloseHandle(h);
        return nullptr;
      }
      return std::unique_ptr<TSysFolderLock>(new TSysFolderLock(d, reinterpret_cast<intptr_t>(h)));
    }
    if (!Wait || ::GetLastError() != ERROR_SHARING_VIOLATION || SysEndRequested()) return nullptr;
    ::Sleep(5);
  }
}

TSysFolderLock::~TSysFolderLock() {
  if (reinterpret_cast<HANDLE>(FHandle) != INVALID_HANDLE_VALUE) ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

// The held folder cannot be renamed or removed by anyone meanwhile, so its path still names it.
bool TSysFolderLock::Clear() { return SysClearFolder(FPath); }

bool TSysFolderLock::RemoveFile(const std::string& Name) {
  return OneName(Name) && DeleteName(WidePath(WithSeparator(FPath) + Name));
}

bool TSysFolderLock::RemoveFolder(std::string* Error) {
  // Through the held handle: the folder is marked to go when the handle closes, and nobody
  // can take it in between. The handle closes here at once, so that the folder is gone when
  // this returns (as after rmdir), however long the object lives on. A folder that still has
  // entries is refused and stays held.
  const HANDLE h = reinterpret_cast<HANDLE>(FHandle);
  if (h == INVALID_HANDLE_VALUE) return true;
  std::vector<std::string> names;
  if (SysListFolder(FPath, names) && !names.empty()) {
    SetError(Error, ERROR_DIR_NOT_EMPTY);
    return false;
  }
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof(info))) {
    const DWORD code = ::GetLastError();
    SetError(Error, code);
    return false;
  }
  ::CloseHandle(h);
  FHandle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
  return true;
}

std::string SysProgramPath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) return Utf8(buf.data(), n);
    if (buf.size() > 32768) return std::string();
    buf.resize(buf.size() * 2);
  }
}

bool SysMayCreateIn(const std::string& Path) {
  if (SysFileKind(Path, true) != TSysFileKind::Folder) return false;
  // The access list, inheritance and the volume all have a say: the one sure answer is a
  // file made there, gone again when its handle closes.
  const std::string Probe = WithSeparator(Path) + ".quillmere-probe-" + std::to_string(::GetCurrentProcessId()) + "-" +
                            std::to_string(::GetTickCount64());
  const HANDLE h = ::CreateFileW(WidePath(Probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

// A system library by its full path in the system folder, its own imports looked for there
// too: the shell is loaded only when a known folder is asked for, never from beside the
// program. Windows 7 without its loader update refuses the search flag; the altered order
// then does the same for a library named by its full path.
HMODULE LoadFromSystemFolder(const wchar_t* Name) {
  wchar_t Folder[MAX_PATH + 1] = {};
  const UINT Length = ::GetSystemDirectoryW(Folder, MAX_PATH);
  if (Length == 0 || Length > MAX_PATH) return nullptr;
  std::wstring Path(Folder, Length);
  if (Path.back() != L'\\') Path += L'\\';
  Path += Name;
  if (HMODULE Module = ::LoadLibraryExW(Path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return Module;
  return ::LoadLibraryExW(Path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::optional<std::string> SysUserSettingsFolder() {
  using TGetKnownFolder = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  using TFreeTaskMemory = void(WINAPI*)(void*);
  const HMODULE Shell = LoadFromSystemFolder(L"shell32.dll");
  const HMODULE Com = LoadFromSystemFolder(L"ole32.dll");
  std::optional<std::string> Folder;
  const auto GetKnownFolder = Shell ? reinterpret_cast<TGetKnownFolder>(reinterpret_cast<void*>(
                                          ::GetProcAddress(Shell, "SHGetKnownFolderPath")))
                                    : nullptr;
  const auto FreeTaskMemory =
      Com ? reinterpret_cast<TFreeTaskMemory>(reinterpret_cast<void*>(::GetProcAddress(Com, "CoTaskMemFree"))) : nullptr;
  if (GetKnownFolder && FreeTaskMemory) {
    PWSTR Path = nullptr;
    if (SUCCEEDED(GetKnownFolder(FOLDERID_RoamingAppData, 0, nullptr, &Path)) && Path && Path[0])
      Folder = WithSeparator(Utf8(Path, std::wcslen(Path))) + "Quillmere";
    FreeTaskMemory(Path);
  }
  if (Com) ::FreeLibrary(Com);
  if (Shell) ::FreeLibrary(Shell);
  return Folder;
}

std::optional<std::string> SysGetEnv(const std::string& Name) {
  const std::wstring name = Wide(Name);
  const DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring buf(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(name.c_str(), buf.data(), n);
  if (got >= n) return std::nullopt;
  return Utf8(buf.data(), got);
}

void SysSetEnv(const std::string& Name, const std::string& Value) {
  // Both copies: the process's (what the system and child processes read) and the C
  // runtime's (what getenv reads).
  const std::wstring name = Wide(Name), value = Wide(Value);
  ::SetEnvironmentVariableW(name.c_str(), value.c_str());
  ::_wputenv_s(name.c_str(), value.c_str());
}

void SysUnsetEnv(const std::string& Name) {
  const std::wstring name = Wide(Name);
  ::SetEnvironmentVariableW(name.c_str(), nullptr);
  ::_wputenv_s(name.c_str(), L"");
}

int64_t SysProcessId() { return static_cast<int64_t>(::GetCurrentProcessId()); }

// ---- Working below an opened folder ----
// By path: Windows has no openat, and its links are an administrator's to make.

std::unique_ptr<TSysFolder> TSysFolder::Open(const std::string& Path, std::string* Error) {
  TSysFileInfo info;
  if (!SysGetFileInfo(Path, true, info, Error) || info.Kind != TSysFileKind::Folder) {
    if (Error && info.Kind == TSysFileKind::File) *Error = "not a folder";
    return nullptr;
  }
  return std::unique_ptr<TSysFolder>(new TSysFolder(StripTrailingSeparator(Path), 0));
}

TSysFolder::~TSysFolder() = default;

bool TSysFolder::OwnedByUser() const { return true; }

std::unique_ptr<TSysFolder> TSysFolder::OpenFolder(const std::string& Name, bool Make, std::string* Error) const {
  std::string path = FPath;
  size_t at = 0;
  while (Make && at < Name.size()) {
    size_t end = Name.find_first_of("/\\", at);
    if (end == std::string::npos) end = Name.size();
    if (end > at) {
      path = WithSeparator(path) + Name.substr(at, end - at);
      if (SysFileKind(path, true) == TSysFileKind::Missing) SysMakeFolder(path, false);
    }
    at = end + 1;
  }
  return Open(WithSeparator(FPath) + Name, Error);
}

TSysFileKind TSysFolder::Kind(const std::string& Name) const { return SysFileKind(WithSeparator(FPath) + Name, true); }

TSysReadResult TSysFolder::ReadFile(const std::string& Name, int64_t MaxBytes, std::string& Text,
                                    std::string* Error) const {
  const TSysReadResult r = SysReadRegularFile(WithSeparator(FPath) + Name, MaxBytes, Text);
  if (r == TSysReadResult::Failed && Error) *Error = "cannot be read";
  return r;
}

std::FILE* TSysFolder::OpenFile(const std::string& Name, int64_t MaxBytes, TSysReadResult& Result, int64_t& Size,
                                std::string* Error) const {
  std::FILE* f = SysOpenRegularFile(WithSeparator(FPath) + Name, MaxBytes, Result, Size);
  if (!f && Result == TSysReadResult::Failed && Error) *Error = "cannot be read";
  return f;
}

bool TSysFolder::MayWrite(const std::string& Name) const {
  const std::string path = WithSeparator(FPath) + Name;
  return SysFileKind(path, true) == TSysFileKind::Missing || SysMayWrite(path);
}

bool TSysFolder::WriteFile(const std::string& Name, const TSysFileFill& Fill, std::optional<uint32_t> Mode,
                           std::string* Error) const {
  const std::string path = WithSeparator(FPath) + Name;
  TSysReplaceResult r = SysReplaceFile(path, Fill, Mode);
  if (r == TSysReplaceResult::UseInPlace && SysWriteFileInPlace(path, Fill)) r = TSysReplaceResult::Done;
  if (r != TSysReplaceResult::Done && Error) *Error = "cannot be written";
  return r == TSysReplaceResult::Done;
}

bool TSysFolder::RemoveFile(const std::string& Name) const { return SysDeleteFile(WithSeparator(FPath) + Name); }

bool TSysFolder::RemoveEmptyFolder(const std::string& Name) const {
  return ::RemoveDirectoryW(WidePath(WithSeparator(FPath) + Name).c_str()) != 0;
}

void SysIgnoreBrokenPipe() {}

namespace {
// One argument as the C runtime's command-line parser reads it back: in quotes, with the
// backslashes before a quote (and before the closing one) doubled.
std::wstring QuotedArgument(const std::wstring& Arg) {
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : Arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}
}  // namespace

int64_t SysStartProgram(const std::string& Path, const std::vector<std::string>& Args) {
  std::wstring line = QuotedArgument(Wide(Path));
  for (const std::string& a : Args) line += L" " + QuotedArgument(Wide(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(WidePath(Path).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
    return -1;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int64_t>(process.dwProcessId);
}

bool SysProgramEnded(int64_t Id) { return !SysProcessAlive(Id); }

void SysEndProgram(int64_t Id, uint32_t WaitMs) {
  if (Id <= 0 || Id > 0xFFFFFFFFll) return;
  HANDLE h = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(Id));
  if (!h) return;
  if (::WaitForSingleObject(h, WaitMs) == WAIT_TIMEOUT && ::TerminateProcess(h, 1))
    ::WaitForSingleObject(h, INFINITE);
  ::CloseHandle(h);
}

bool SysProcessAlive(int64_t Id) {
  if (Id <= 0 || Id > 0xFFFFFFFFll) return false;
  HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(Id));
  if (!h) return ::GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to open
  const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  ::CloseHandle(h);
  return running;
}

int SysCommandExitCode(int SystemResult) { return SystemResult; }

// ---- Waiting ----

void SysSleepMs(uint32_t Ms) { ::Sleep(Ms); }

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "the lock and the condition are kept as one pointer each");

void TSysMutex::lock() { ::AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&FLock)); }
void TSysMutex::unlock() { ::ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&FLock)); }
bool TSysMutex::try_lock() { return ::TryAcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&FLock)) != 0; }

void TSysCondition::notify_one() { ::WakeConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&FCondition)); }
void TSysCondition::notify_all() { ::WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&FCondition)); }

void TSysCondition::WaitMs(std::unique_lock<TSysMutex>& Lock, uint32_t Ms) {
  // A timeout or a wake-up: either way the caller looks at its condition again.
  ::SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&FCondition),
                              reinterpret_cast<PSRWLOCK>(&Lock.mutex()->FLock), Ms == UINT32_MAX ? INFINITE : Ms, 0);
}

}  // namespace qm
