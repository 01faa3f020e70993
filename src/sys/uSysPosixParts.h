// What the POSIX implementation's files (uSysPosix.cpp, uSysFolderPosix.cpp) share: error
// texts, whole writes to a descriptor and the sink a fill writes a file through. Included by
// those files alone.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "sys/uSysFiles.h"

namespace qm::sysposix {

std::string ErrorText(int Error);
void SetError(std::string* Error, int Code);
std::string StripTrailingSlash(std::string Path);
std::string WithSlash(const std::string& Path);
TSysFileKind KindOfMode(mode_t Mode);

// Writes Size bytes at the descriptor's position (Offset < 0) or at Offset; false with errno set.
bool WriteAll(int Fd, const void* Data, size_t Size, int64_t Offset = -1);

// The folder refuses the temporary file itself (no right to add a file, or no room for its
// longer name), as against running out of something that writing in place would need too.
bool RefusedForRights(int Error);

// Reads the open file Fd (and closes it) when it is a regular file of at most MaxBytes.
TSysReadResult ReadOpenFile(int Fd, int64_t MaxBytes, std::string& Text);
// Checks the open file Fd as ReadOpenFile does and gives it as a stream to read (nullptr, Fd
// closed, with Result saying why, when it is no regular file of at most MaxBytes).
std::FILE* StreamOpenFile(int Fd, int64_t MaxBytes, TSysReadResult& Result, int64_t& Size);

// A descriptor written from its start by a fill; Length is how far the fill got.
class TFdSink final : public TSysFileSink {
 public:
  explicit TFdSink(int Fd) : FFd(Fd) {}
  bool Put(const void* Data, size_t Size) override;
  bool PutAt(int64_t Offset, const void* Data, size_t Size) override;
  int64_t Length() const { return FLength; }

 private:
  int FFd;
  int64_t FLength = 0;
};

// Runs Fill into Fd from its start; false with errno set (EIO when the fill itself gave up).
// Length is where the written bytes end.
bool FillFd(int Fd, const TSysFileFill& Fill, int64_t& Length);

// A temporary file in an open folder that is removed (and closed) when the object goes,
// unless it was renamed into its place first. Dir stays the caller's.
struct TTempFile {
  int Dir = -1;
  std::string Name;
  int Fd = -1;
  bool Kept = false;
  ~TTempFile();
};

}  // namespace qm::sysposix
