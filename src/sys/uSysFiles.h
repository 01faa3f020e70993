// The operating-system services the core and the tools need: file kinds, private per-user
// folders, folder locks, crash-safe file replacement, temporary folders, the program's own
// path, the environment and processes. One interface, two implementations: uSysPosix.cpp
// and uSysWin32.cpp; no other unit includes the system's file or process headers.
// Paths are UTF-8 (Windows converts them to its wide-character calls and takes either
// separator). Errors: a false or empty result with the system's reason where one is asked
// for; SysMakePrivateFolder throws.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// ---- What a path names ------------------------------------------------------------------

// Link: a symbolic link (on Windows any reparse point: symbolic link, junction, mount point).
enum class TSysFileKind { Missing, File, Folder, Link, Other };

struct TSysFileInfo {
  TSysFileKind Kind = TSysFileKind::Missing;
  int64_t Size = 0;
  uint32_t Links = 0;  // the names the file has (hard links)
};

// Examines Path; without FollowLinks a link is reported itself. False when Path cannot be
// examined: Kind is then Missing when nothing is there, Other for another failure, and
// Error (when given) holds the system's reason.
bool SysGetFileInfo(const std::string& Path, bool FollowLinks, TSysFileInfo& Info, std::string* Error = nullptr);
// The kind alone; Missing also when Path cannot be examined.
TSysFileKind SysFileKind(const std::string& Path, bool FollowLinks);
// The same of an open file (what it is now, whatever its name has become).
bool SysGetOpenFileInfo(std::FILE* File, TSysFileInfo& Info);

// ---- Files --------------------------------------------------------------------------------

// Opens Path as std::fopen does with Mode ("rb", "wb", ...); nullptr with errno set. Use it
// (and SysFsPath) for every file a user names: on Windows std::fopen and the file streams
// read a plain string in the system's code page, so a name with letters outside it (a
// user folder "Jürgen" on a Greek system) would not be found.
std::FILE* SysOpenFile(const std::string& Path, const char* Mode);
// Path as the file streams and std::filesystem take it (Windows: converted from UTF-8 to
// wide characters).
std::filesystem::path SysFsPath(const std::string& Path);

enum class TSysReadResult { Done, Missing, NotRegular, TooLarge, Failed };
// Reads the whole of Path into Text when it is a regular file (a link to one counts) of at
// most MaxBytes. It is opened without blocking, so that a FIFO or a device in its place never
// holds the caller up, and checked on the open file. Failed: it could not be opened or read.
TSysReadResult SysReadRegularFile(const std::string& Path, int64_t MaxBytes, std::string& Text);

// Opens Path for reading in pieces when it is a regular file (a link to one counts) of at most
// MaxBytes, opened and checked as SysReadRegularFile does; Size is its size then. nullptr
// otherwise, with Result saying why.
std::FILE* SysOpenRegularFile(const std::string& Path, int64_t MaxBytes, TSysReadResult& Result, int64_t& Size);

// Removes the name Path; a link goes itself, never its target. False also when it is missing.
bool SysDeleteFile(const std::string& Path);
// Renames From to To, replacing a file To. False with the system's reason in Error.
bool SysRenameFile(const std::string& From, const std::string& To, std::string* Error = nullptr);
// Creates Path for writing (binary), failing when anything is there already: errno is then
// EEXIST. nullptr with errno set on failure.
std::FILE* SysCreateNewFile(const std::string& Path);
// Writes what File buffers and asks the system to put it on the disk. False with errno set.
bool SysSyncFile(std::FILE* File);

// The file a write to Path lands on: links followed, so that the link stays a link. Empty
// when a link cannot be followed (a loop), or (POSIX) is owned by another user than the one
// running the program or root. POSIX gives a dangling link's missing target;
// Windows resolves only links whose target exists.
std::string SysResolveLinks(const std::string& Path);
// Whether the user may write the existing file Path. A file without any write permission
// (POSIX: no write bit; Windows: read-only) is refused even where the system would let the
// user write it (root), as the owner's "keep out".
bool SysMayWrite(const std::string& Path);

// The file being written by SysReplaceFile and the like. Put adds bytes at its end; PutAt
// writes over bytes already put (a header whose checksum is known only at the end). False
// when the system refuses (a full disk, say).
class TSysFileSink {
 public:
  virtual bool Put(const void* Data, size_t Size) = 0;
  virtual bool PutAt(int64_t Offset, const void* Data, size_t Size) = 0;

 protected:
  ~TSysFileSink() = default;
};
// What a file is written with, so that a large one streams through instead of being held
// whole: it puts every byte into the sink from the first on, and may be called a second time
// (a write that falls back to the file in place). False when it could not; it may also throw,
// and the file it was writing is then taken away (the old one stays) before the exception
// goes on.
using TSysFileFill = std::function<bool(TSysFileSink&)>;

enum class TSysReplaceResult {
  Done,
  UseInPlace,  // the folder takes no new file, or the file's owner or permissions would not
               // survive a rename; nothing was changed
  Failed,      // the new text could not be written (a full disk, say); nothing was changed
};
// Replaces (or creates) the file Path by Text through a temporary file in its folder that
// is written, flushed to the disk and renamed over Path: a crash leaves the old file or the
// new one, never a mix. The old file's permissions are kept (POSIX: mode and owner;
// Windows: attributes, with the owner and access list required to be the same). No
// temporary file remains whatever the result. Mode, when given, is the POSIX mode the file
// gets instead (Windows ignores it).
TSysReplaceResult SysReplaceFile(const std::string& Path, const TSysFileFill& Fill,
                                 std::optional<uint32_t> Mode = std::nullopt);
// Writes over Path from its start, cuts it where the fill ends and flushes it; created when
// missing; Mode, when given, is the POSIX mode it gets (Windows ignores it). For files that
// cannot be replaced by a rename.
bool SysWriteFileInPlace(const std::string& Path, const TSysFileFill& Fill, std::optional<uint32_t> Mode = std::nullopt);

// The fill that writes Text.
inline TSysFileFill SysTextFill(const std::string& Text) {
  return [&Text](TSysFileSink& Sink) { return Sink.Put(Text.data(), Text.size()); };
}
inline TSysReplaceResult SysReplaceFile(const std::string& Path, const std::string& Text,
                                        std::optional<uint32_t> Mode = std::nullopt) {
  return SysReplaceFile(Path, SysTextFill(Text), Mode);
}
inline bool SysWriteFileInPlace(const std::string& Path, const std::string& Text) {
  return SysWriteFileInPlace(Path, SysTextFill(Text));
}

// ---- Working below an opened folder -------------------------------------------------------

// A folder held open, with the files below it reached through it: what is checked and what
// is used are the same files whatever the paths come to name meanwhile. Names below it are
// relative paths ("a/b/c"). A link on the way, or in a name's place, is followed only when it
// belongs to the running user or root, as SysResolveLinks does, so that a link planted by
// another user (in a home root works in, say) leads nowhere: such a name fails and says so.
// Windows works by path: the handle and the link rule are POSIX's.
class TSysFolder {
 public:
  // Opens the folder Path (absolute, or relative to the current folder). nullptr with the
  // reason in Error.
  static std::unique_ptr<TSysFolder> Open(const std::string& Path, std::string* Error = nullptr);
  ~TSysFolder();
  TSysFolder(const TSysFolder&) = delete;
  TSysFolder& operator=(const TSysFolder&) = delete;

  // Whether the folder belongs to the running user (Windows: always).
  bool OwnedByUser() const;
  // The folder Name below this one; with Make, it and the missing ones above it are made
  // (0755 under the umask). nullptr with the reason in Error.
  std::unique_ptr<TSysFolder> OpenFolder(const std::string& Name, bool Make, std::string* Error = nullptr) const;
  // What Name leads to; Other when it cannot be reached (a link that is not followed on the
  // way or in its place).
  TSysFileKind Kind(const std::string& Name) const;
  // Reads the file Name leads to as SysReadRegularFile does; Failed with the reason in Error
  // also for a link that is not followed.
  TSysReadResult ReadFile(const std::string& Name, int64_t MaxBytes, std::string& Text,
                          std::string* Error = nullptr) const;
  // Opens the file Name leads to for reading in pieces, by ReadFile's rules; Size is its size.
  // nullptr otherwise, with Result saying why (and the reason in Error for Failed).
  std::FILE* OpenFile(const std::string& Name, int64_t MaxBytes, TSysReadResult& Result, int64_t& Size,
                      std::string* Error = nullptr) const;
  // Whether the file Name leads to may be written, by SysMayWrite's rule; true when there is
  // none yet, false for a link that is not followed.
  bool MayWrite(const std::string& Name) const;
  // Replaces (or creates) the file Name leads to as SysReplaceFile does, writing in place only
  // where its folder refuses a new file. False with the reason in Error; the old file then
  // stays as it was.
  bool WriteFile(const std::string& Name, const TSysFileFill& Fill, std::optional<uint32_t> Mode,
                 std::string* Error = nullptr) const;
  bool WriteFile(const std::string& Name, const std::string& Text, std::optional<uint32_t> Mode,
                 std::string* Error = nullptr) const {
    return WriteFile(Name, SysTextFill(Text), Mode, Error);
  }
  // Removes the file Name leads to: through a link that is followed the file it names goes
  // and the link stays. False also when there is none.
  bool RemoveFile(const std::string& Name) const;
  // Removes the folder Name when it is empty (never through a link).
  bool RemoveEmptyFolder(const std::string& Name) const;

 private:
  TSysFolder(std::string Path, intptr_t Handle) : FPath(std::move(Path)), FHandle(Handle) {}
  std::string FPath;
  intptr_t FHandle;
};

// ---- Folders ------------------------------------------------------------------------------

// Whether the user may add a file to the folder Path (make a new file in it); false also
// where the folder is missing or on a read-only file system.
bool SysMayCreateIn(const std::string& Path);
// The program's own folder among the user's settings (not yet made), without a trailing
// separator: POSIX <$XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config>/quillmere;
// Windows <the roaming application data folder, %APPDATA%>\Quillmere. Nothing when the
// system names no such folder.
std::optional<std::string> SysUserSettingsFolder();

// Makes the folder Path (Private: for the user alone). False with the system's reason in
// Error when it cannot be made, also when something is there already.
bool SysMakeFolder(const std::string& Path, bool Private, std::string* Error = nullptr);
// Makes a new private folder named Prefix + six random characters; its path, or empty with
// the system's reason in Error.
std::string SysMakeUniqueFolder(const std::string& Prefix, std::string& Error);
// Removes an empty folder. True also when it is already gone.
bool SysRemoveEmptyFolder(const std::string& Path, std::string* Error = nullptr);
// The names in folder Path, without "." and "..", in no particular order. False when it
// cannot be read.
bool SysListFolder(const std::string& Path, std::vector<std::string>& Names);
// Empties folder Path: files and links are removed (a link is never followed), sub-folders
// only when they are empty. A link in place of Path is not entered. False when Path is no
// folder that can be read; nothing is removed then.
bool SysClearFolder(const std::string& Path);
// Removes Path and everything under it, never following a link (tests and clean-ups).
void SysRemoveTree(const std::string& Path);

// The system's folder for temporary files, without a trailing separator: POSIX $TMPDIR or
// /tmp; Windows the user's own temporary folder.
std::string SysTempFolder();
// POSIX: $XDG_RUNTIME_DIR when it is a folder of the user's own that nobody else may enter
// (mode 0700), as the XDG rules require, without a trailing separator; else (and on Windows)
// nothing. Another user's folder, kept by "su" or "sudo -E", is never used.
std::optional<std::string> SysUserRuntimeFolder();
// Where the program's private per-user folder lies (not yet made), without a trailing
// separator. POSIX: SysUserRuntimeFolder()/quillmere when there is one, else
// <$TMPDIR or /tmp>/quillmere-<uid>, $TMPDIR only when it belongs to the user or root and
// others may not write it (unless it is sticky, as /tmp is). Windows: <the user's temporary folder>\Quillmere, a
// folder only the user (and the administrators) may enter.
std::string SysUserPrivateFolder();
// Makes Dir when missing and checks that it is a private folder of ours: a real folder
// (not a link), owned by the user; on POSIX also mode 0700 (Windows has no mode: the folder
// inherits the user's private temporary folder's access list). Throws std::runtime_error.
void SysMakePrivateFolder(const std::string& Dir);

// Whether the program has been asked to end (a termination signal): every wait of this layer
// that may last (a folder lock held by another process) asks it between tries and gives up
// when it says yes. The back end that catches the signals names the question; until then
// the answer is no.
inline std::atomic<bool (*)()> GSysEndQuestion{nullptr};
inline void SysSetEndQuestion(bool (*Ask)()) { GSysEndQuestion = Ask; }
inline bool SysEndRequested() {
  bool (*ask)() = GSysEndQuestion.load();
  return ask != nullptr && ask();
}

// A lock on a folder, held until the object goes. Other processes see it however this one
// ends, since the system lets go of it with the process. Advisory on POSIX (flock on the
// folder itself); on Windows the folder is held open so that no other holder can open it
// and nobody can remove or rename it meanwhile.
class TSysFolderLock {
 public:
  // Locks the folder Dir (never through a link). Wait: until the lock is free or the
  // program is asked to end (SysEndRequested; nullptr then); else nullptr at once when
  // another holder has it. nullptr also when Dir is no folder.
  static std::unique_ptr<TSysFolderLock> Hold(const std::string& Dir, bool Wait);
  ~TSysFolderLock();
  TSysFolderLock(const TSysFolderLock&) = delete;
  TSysFolderLock& operator=(const TSysFolderLock&) = delete;

  // Removes the held folder, which must be empty, while still holding it, so that no other
  // process can take it over in between (on Windows this also lets go of it). True also when
  // it is already gone; else false with the system's reason in Error, and still held. Only
  // the held folder goes: when its name has come to stand for another folder (it was renamed
  // and another put in its place), nothing is removed.
  bool RemoveFolder(std::string* Error = nullptr);
  // Empties the held folder as SysClearFolder does, and removes the file (or link) Name in
  // it: through the held folder itself, whatever its path has come to name meanwhile.
  bool Clear();
  bool RemoveFile(const std::string& Name);

 private:
  TSysFolderLock(std::string Path, intptr_t Handle) : FPath(std::move(Path)), FHandle(Handle) {}
  std::string FPath;
  intptr_t FHandle;
};

// ---- The program and its environment ------------------------------------------------------

// The full path of the running program; empty when the system does not say.
std::string SysProgramPath();
// The program's arguments after its name, in UTF-8. POSIX: argv as it is; Windows: the
// command line as the system keeps it (argv there is in the ANSI code page, which loses
// letters outside it), Argc and Argv unused.
std::vector<std::string> SysArguments(int Argc, char** Argv);

std::optional<std::string> SysGetEnv(const std::string& Name);
void SysSetEnv(const std::string& Name, const std::string& Value);
void SysUnsetEnv(const std::string& Name);

int64_t SysProcessId();
// Makes a write to a pipe nobody reads any more (stderr to a host that has gone) fail with an
// error instead of ending the process, so that the program still ends in order. Every
// program calls it first. Windows has no such signal: nothing to do there.
void SysIgnoreBrokenPipe();
// Whether a process with that id is running (or exists, not yet reaped).
bool SysProcessAlive(int64_t Id);

// Starts the program Path with Args after its name, beside this one (it inherits the
// environment); its process id, or -1 when it cannot be started.
int64_t SysStartProgram(const std::string& Path, const std::vector<std::string>& Args);
// Whether a program SysStartProgram started has ended (POSIX: it is reaped then, so that no
// ended child lingers).
bool SysProgramEnded(int64_t Id);
// Ends a program SysStartProgram started, in order: asks it to end (POSIX: SIGTERM; Windows
// has no such request), gives it up to WaitMs, then ends it outright and waits until it has.
void SysEndProgram(int64_t Id, uint32_t WaitMs);

// The exit code in std::system's result; -1 when the command did not end normally (POSIX:
// killed by a signal) or could not be run.
int SysCommandExitCode(int SystemResult);

}  // namespace qm
