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
struct TFileCloser {
  void operator()(std::FILE* F) const { std::fclose(F); }
};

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
  std::unique_ptr<std::FILE, TFileCloser> f(qm::SysOpenFile(FileName, "rb"));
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
  std::string out;
  out.reserve(Text.size());
  for (const char c : Text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += Hex[u >> 4];
      out += Hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string SelfFolder() {
  const std::string self = qm::SysProgramPath();
  return self.empty() ? "./" : qm::ExtractFilePath(self);
}

std::string MakePrivateTempFolder() {
  const std::string base = qm::SysTempFolder();
  std::string error;
  const std::string folder = qm::SysMakeUniqueFolder(qm::IncludeTrailingSeparator(base) + "qzscene-", error);
  if (folder.empty()) throw std::runtime_error("cannot create a temporary folder under " + base);
  return folder + "/";
}

}  // namespace qzscene
