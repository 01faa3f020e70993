// Helpers shared by the qzscene commands.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qm {
class TProject;
class TSysFileSink;
}

namespace qzscene {

// The objects of an objects text as the program's object list builds them: sections
// Obj0 .. Obj(k-1), k being the number of sections; "ObjType" exactly "GIF" or "IMG" adds an
// object. The object at position i reads its settings (its "Filename") from section Obj<i>.
struct TObjectEntry {
  std::string Type;
  std::string FileName;
};
std::vector<TObjectEntry> ListObjects(const std::string& ObjectsText);

// The resources of a package, read without extracting: sizes and header names.
struct TPackageEntry {
  std::string Name;  // from the header; empty when the header has no entry
  int64_t Size = 0;  // as stored; -1 when the package ends before the size field
  int64_t Available = 0;  // bytes actually present
};
// False with Error set when FileName holds no package, or declares more resources than its
// bytes can hold.
bool ReadPackageDirectory(const std::string& FileName, std::vector<TPackageEntry>& Entries, std::string& HeaderText,
                          std::string& Error);

// Unpacks the package of Program into a fresh private folder, loads its project and removes
// the folder again. False with Error set when it holds no project that loads.
bool LoadPackagedProject(const std::string& Program, qm::TProject& Project, std::string& Error);

// Text from a file as it may go to a terminal, on one line: a line break (LF or CR LF) as \n
// and every other control character (C0, DEL, and C1 as its UTF-8 bytes) as \xHH, so that a
// crafted scene cannot move the cursor, ring the bell, retitle or recolour the screen, or pass
// a line of its own for one of the tool's. Every line the tool prints with a scene's text goes
// through it.
std::string Printable(const std::string& Text);

// A file opened for reading in pieces, closed when it goes.
struct TFileCloser {
  void operator()(std::FILE* File) const { std::fclose(File); }
};
using TOpenFile = std::unique_ptr<std::FILE, TFileCloser>;

// Puts the Size bytes of File from its start into Sink, in pieces, so that a file of any size
// streams through a fixed buffer: false when the sink refuses. Throws std::runtime_error,
// naming the file as What, when it cannot be read or ends early (it shrank meanwhile).
bool PutFileBytes(std::FILE* File, int64_t Size, qm::TSysFileSink& Sink, const std::string& What);

// Folder of the running qzscene binary, with a trailing '/'.
std::string SelfFolder();

// A fresh private folder (mode 0700) under $TMPDIR or /tmp, named qzscene-XXXXXX, with its
// trailing separator; the tool unpacks there so that it never touches the scene folder of a
// running saver. The process holds a lock on it until it ends, so that a folder nobody holds
// was left by a process that is gone. Throws std::runtime_error when it cannot be made.
std::string MakePrivateTempFolder();
// Removes the folders MakePrivateTempFolder made that no running process holds (left by a
// process that was killed), and nothing else.
void RemoveAbandonedTempFolders();

}  // namespace qzscene
