#include "uToolCommon.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/uIniStore.h"
#include "base/uPaths.h"
#include "package/uProjectExtractor.h"
#include "sys/uSysFiles.h"

namespace qzscene {

std::vector<TObjectEntry> ListObjects(const std::string& ObjectsText) {
  qm::TIniStore ini(ObjectsText);
  const size_t k = ini.SectionCount();
  std::vector<TObjectEntry> list;
  for (size_t n = 0; n < k; ++n) {
    std::string type = ini.ReadString("Obj" + std::to_string(n), "ObjType", "");
    if (type == "GIF" || type == "IMG") list.push_back({type, ""});
  }
  for (size_t i = 0; i < list.size(); ++i) list[i].FileName = ini.ReadString("Obj" + std::to_string(i), "Filename", "");
  return list;
}

namespace {
bool ReadInt(std::FILE* F, int32_t& V) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, F) != 4) return false;
  V = static_cast<int32_t>(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
  return true;
}
}  // namespace

bool ReadPackageDirectory(const std::string& FileName, std::vector<TPackageEntry>& Entries, std::string& HeaderText,
                          std::string& Error) {
  Entries.clear();
  HeaderText.clear();
  int32_t offset = 0, count = 0;
  if (!qm::FindPackage(FileName, offset, count)) {
    Error = FileName + " holds no resource package";
    return false;
  }
  TOpenFile f(qm::SysOpenFile(FileName, "rb"));
  qm::TSysFileInfo info;
  if (!f || !qm::SysGetOpenFileInfo(f.get(), info)) {
    Error = "cannot read " + FileName;
    return false;
  }
  const int64_t fileSize = info.Size;
  int64_t pos = static_cast<int64_t>(offset) + 4;
  // Every resource takes at least its 4-byte size field: a count the bytes after it cannot
  // hold is refused before anything is read or kept for it.
  const int64_t room = std::max<int64_t>(0, fileSize - pos) / 4;
  if (count < 0 || count > room) {
    Error = FileName + ": the package declares " + std::to_string(count) + " resources, more than its " +
            std::to_string(std::max<int64_t>(0, fileSize - pos)) + " bytes can hold";
    return false;
  }
  if (std::fseek(f.get(), static_cast<long>(pos), SEEK_SET) != 0) {
    Error = "cannot read " + FileName;
    return false;
  }
  for (int64_t k = 0; k < count; ++k) {
    TPackageEntry e;
    int32_t size;
    if (!ReadInt(f.get(), size)) {
      // The package ends here; the remaining count is not backed by any bytes.
      Entries.push_back({"", -1, 0});
      break;
    }
    pos += 4;
    e.Size = size;
    e.Available = std::max<int64_t>(0, std::min<int64_t>(size, fileSize - pos));
    if (k == 0) {
      const int64_t take = std::min<int64_t>(e.Available, 1 << 20);
      HeaderText.resize(static_cast<size_t>(take));
      if (take > 0 && std::fread(HeaderText.data(), 1, HeaderText.size(), f.get()) != HeaderText.size()) HeaderText.clear();
    }
    pos += e.Available;
    if (std::fseek(f.get(), static_cast<long>(pos), SEEK_SET) != 0) break;
    Entries.push_back(e);
  }
  qm::TIniStore header(HeaderText);
  for (size_t i = 0; i < Entries.size(); ++i) Entries[i].Name = header.ReadString("Header", "Res" + std::to_string(i), "");
  return true;
}

std::string Printable(const std::string& Text) {
  static const char Hex[] = "0123456789abcdef";
  auto escape = [&](std::string& Out, unsigned char U) {
    Out += "\\x";
    Out += Hex[U >> 4];
    Out += Hex[U & 15];
  };
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    const auto u = static_cast<unsigned char>(Text[i]);
    const auto next = i + 1 < Text.size() ? static_cast<unsigned char>(Text[i + 1]) : 0;
    if (u == '\n' || (u == '\r' && next == '\n')) {
      // A line break, as a scene's description holds them (CR LF), reads as one.
      out += "\\n";
      if (u == '\r') ++i;
    } else if (u < 0x20 || u == 0x7f) {
      escape(out, u);
    } else if (u == 0xc2 && next >= 0x80 && next <= 0x9f) {
      // U+0080..U+009F, which terminals may take as control sequences (U+009B opens one as ESC [ does).
      escape(out, u);
      escape(out, next);
      ++i;
    } else {
      out += static_cast<char>(u);
    }
  }
  return out;
}

bool PutFileBytes(std::FILE* File, int64_t Size, qm::TSysFileSink& Sink, const std::string& What) {
  // A megabyte at a time: few calls, and a fixed cost however large the file.
  std::vector<char> buffer(size_t(1) << 20);
  if (std::fseek(File, 0, SEEK_SET) != 0) throw std::runtime_error(What + ": cannot read the file");
  for (int64_t left = Size; left > 0;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    const size_t got = std::fread(buffer.data(), 1, want, File);
    if (got == 0)
      throw std::runtime_error(What + (std::ferror(File) ? ": cannot read the file" : ": the file shrank while it was read"));
    if (!Sink.Put(buffer.data(), got)) return false;
    left -= static_cast<int64_t>(got);
  }
  return true;
}

std::string SelfFolder() {
  const std::string self = qm::SysProgramPath();
  return self.empty() ? "./" : qm::ExtractFilePath(self);
}

namespace {

const char* const TempPrefix = "qzscene-";
const char* const HeldName = ".held";
constexpr size_t TempSuffixLength = 6;

#ifndef _WIN32
// The locks on this process's temporary folders, held until it ends.
std::vector<std::unique_ptr<qm::TSysFolderLock>>& HeldTempFolders() {
  static std::vector<std::unique_ptr<qm::TSysFolderLock>> held;
  return held;
}
#endif

}  // namespace

std::string MakePrivateTempFolder() {
  const std::string base = qm::IncludeTrailingSeparator(qm::SysTempFolder());
#ifdef _WIN32
  // A held folder could be neither renamed nor removed here, and only the editor, which is
  // not built for Windows, clears abandoned ones: the folder is not held.
  std::string error;
  const std::string folder = qm::SysMakeUniqueFolder(base + TempPrefix, error);
  if (folder.empty()) throw std::runtime_error("cannot create a temporary folder under " + base + ": " + error);
  return folder + "/";
#else
  // Made under a name the clean-up never looks at, held, and only then given its own name:
  // no other process ever sees it without its lock.
  for (int tries = 0; tries < 100; ++tries) {
    std::string error;
    const std::string hidden = qm::SysMakeUniqueFolder(base + "." + TempPrefix, error);
    if (hidden.empty()) throw std::runtime_error("cannot create a temporary folder under " + base + ": " + error);
    // The lock is on a folder inside, so that the folder itself stays free for the locks of
    // whatever is unpacked into it (a scene's private root, say).
    std::unique_ptr<qm::TSysFolderLock> lock;
    if (qm::SysMakeFolder(hidden + "/" + HeldName, true)) lock = qm::TSysFolderLock::Hold(hidden + "/" + HeldName, false);
    const std::string folder = base + TempPrefix + hidden.substr(hidden.size() - TempSuffixLength);
    if (lock && qm::SysFileKind(folder, false) == qm::TSysFileKind::Missing && qm::SysRenameFile(hidden, folder)) {
      HeldTempFolders().push_back(std::move(lock));
      return folder + "/";
    }
    lock.reset();
    qm::SysRemoveTree(hidden);
  }
  throw std::runtime_error("cannot create a temporary folder under " + base);
#endif
}

void RemoveAbandonedTempFolders() {
  const std::string base = qm::IncludeTrailingSeparator(qm::SysTempFolder());
  std::vector<std::string> names;
  if (!qm::SysListFolder(base, names)) return;
  for (const std::string& name : names) {
    if (name.size() != std::string(TempPrefix).size() + TempSuffixLength || name.rfind(TempPrefix, 0) != 0) continue;
    const std::string path = base + name;
    if (qm::SysFileKind(path, false) != qm::TSysFileKind::Folder) continue;
    // Held: a running tool's. Another user's cannot be entered, and is left alone.
    const std::string held = path + "/" + HeldName;
    if (qm::SysFileKind(held, false) != qm::TSysFileKind::Folder) continue;
    if (auto hold = qm::TSysFolderLock::Hold(held, false)) qm::SysRemoveTree(path);
  }
}

}  // namespace qzscene
