// Reading a scene: a scene folder, a project file or a packaged program, into a fresh scene.
#include "uStudioSceneFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "base/uPaths.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "package/uProjectExtractor.h"
#include "project/uFileIO.h"
#include "sys/uSysFiles.h"
#include "uSceneBuilder.h"
#include "uStudioObjects.h"

namespace qzstudio {

using namespace scenefile;
namespace fs = std::filesystem;

// The steps of opening; a nested type so that they reach the scene's own fields.
struct TStudioScene::TReader {
  static void OpenFolder(TStudioScene& S, const std::string& Dir, const std::string& Origin) {
    const std::string folder = AbsoluteFolder(Dir);
    const std::string src = folder + "/";
    const std::string iniPath = src + "scene.ini";
    if (!qm::FileExists(iniPath)) {
      if (qm::DirectoryExists(folder)) Fail(folder, "the folder holds no scene.ini");
      Fail(folder, "no such folder");
    }
    const TBytes iniBytes = ReadFileOrFail(iniPath);
    const std::string iniText(iniBytes.begin(), iniBytes.end());
    const qzscene::TSceneIni ini = qzscene::ReadSceneIni(iniText);
    S.FFolder = folder;
    S.FSource = src;
    S.FOrigin = Origin;

    // Every file the folder's scene names lies in the folder: a name that leads out of it
    // (an absolute one included, which the editor would take as a file chosen from elsewhere)
    // is kept by its file-name part, so that a save never copies a file from elsewhere.
    auto own = [&](const std::string& Name) {
      if (Name.empty()) return Name;
      std::string why;
      const std::string inside = qzscene::NameInSceneFolder(src, Name, why);
      return inside.empty() ? qm::ExtractFileName(Name) : inside;
    };
    // A file the opening itself reads: there, or the open fails naming the key.
    auto needed = [&](const std::string& Key, const std::string& Name) {
      std::string why;
      const std::string path = S.ResolvePath(own(Name), &why);
      if (path.empty()) Fail(iniPath, Key + "=" + Name + ": " + why);
      return path;
    };

    if (ini.Background.empty()) Fail(iniPath, "[Scene] names no Background");
    const std::string background = needed("[Scene] Background", ini.Background);
    int64_t transparent = 0;
    LoadScenePicture(background, S.Picture, nullptr, &transparent);
    if (const std::string note = TransparencyNote(background, transparent, S.Picture); !note.empty())
      S.Notes.push_back(note);
    S.BackgroundFile = own(ini.Background);
    S.ThumbnailFile = own(ini.Thumbnail);

    if (ini.Mask.empty()) {
      S.Mask.SetSize(S.Picture.Width(), S.Picture.Height());
      S.Mask.Clear(qm::AreaColors[0]);
    } else {
      const std::string maskPath = needed("[Scene] Mask", ini.Mask);
      if (KindOfName(ini.Mask) != TPictureKind::Png) Fail(maskPath, "the mask must be a PNG picture");
      if (KindOfBytes(ReadFileOrFail(maskPath)) != TPictureKind::Png) Fail(maskPath, "not a PNG picture");
      try {
        qm::LoadPng(maskPath, S.Mask);
      } catch (const std::exception& e) {
        Fail(maskPath, e.what());
      }
      if (S.Mask.Width() != S.Picture.Width() || S.Mask.Height() != S.Picture.Height())
        Fail(maskPath, "the mask is " + SizeText(S.Mask.Width(), S.Mask.Height()) + " but the picture is " +
                           SizeText(S.Picture.Width(), S.Picture.Height()));
      if (const int64_t other = NormalizeMask(S.Mask))
        S.Notes.push_back(other == 1 ? "1 pixel of the mask " + ini.Mask +
                                           " was in no area colour; it is now no water, as the player takes it."
                                     : std::to_string(other) + " pixels of the mask " + ini.Mask +
                                           " were in no area colour; they are now no water, as the player takes them.");
    }

    S.AreaCount = static_cast<int32_t>(ini.Areas.size());
    for (size_t a = 0; a < ini.Areas.size(); ++a) S.Areas[a] = ini.Areas[a];
    S.Weather = ini.Weather;
    try {
      S.Weather.Kind = qzscene::ParseWeatherKind(ini.WeatherKind);
    } catch (const std::exception& e) {
      Fail(iniPath, e.what());
    }

    for (size_t i = 0; i < ini.Slots.size(); ++i) {
      const qzscene::TSceneSlot& slot = ini.Slots[i];
      S.Sounds[i] = TSoundEntry{own(slot.File), slot.PlayMode, slot.MinSeconds, slot.MaxSeconds};
    }
    // The builder stops at the first slot without a file; say what it leaves out.
    const qm::TIniStore store(iniText);
    for (const std::string& section : store.ReadSections()) {
      if (section.size() < 6 || !qm::SameTextAscii(section.substr(0, 5), "Sound")) continue;
      const auto n = qm::ParseIniInteger(section.substr(5));
      if (!n || *n < 0 || std::to_string(*n) != section.substr(5)) continue;
      if (*n < static_cast<int32_t>(ini.Slots.size()) || store.ReadString(section, "File", "").empty()) continue;
      S.Notes.push_back("[" + section + "] is left out: the sounds end at the first slot without a file" +
                        std::string(*n >= 8 ? ", and a scene has at most eight" : "") + ".");
    }
    S.HeadSound = own(ini.SoundFile);
    S.MusicFile = own(ini.Music);

    if (!ini.ObjectsFile.empty()) {
      const TBytes b = ReadFileOrFail(needed("[Objects] File", ini.ObjectsFile));
      S.ObjectsText.assign(b.begin(), b.end());
      TStudioObjects list;
      list.SetText(S.ObjectsText);
      bool changed = false;
      for (int32_t i = 0; i < list.Count(); ++i) {
        std::string& name = list.Item(i).FileName;
        if (!IsChosenFromElsewhere(name)) continue;
        name = own(name);
        changed = true;
      }
      if (changed) {
        list.Touch();
        S.ObjectsText = list.Text();
      }
    }
    if (!ini.BuildFile.empty()) {
      const TBytes b = ReadFileOrFail(needed("[Build] File", ini.BuildFile));
      S.BuildText.assign(b.begin(), b.end());
    } else {
      S.BuildText = ini.BuildText;
    }
    S.Title = ini.Title;
    S.Description = qzscene::UnescapeLines(ini.Description, "\n");
  }

  // The two picture blocks of a project file, as stored; the loader has checked the file.
  static void ReadPictureBlocks(const std::string& File, TBytes& Thumbnail, TBytes& Background) {
    qm::TMyStream s(File);
    std::string tag;
    s.ReadTag(8, tag);
    s.ReadString();
    s.ReadString();
    s.ReadToStream(Thumbnail, s.ReadInteger());
    const int32_t areas = s.ReadInteger();
    qm::TWaveParam w;
    for (int32_t k = 0; k < areas; ++k) s.ReadBlock(&w, sizeof(w));
    const int64_t maskBytes = int64_t(s.ReadInteger()) * 4;
    if (maskBytes < 0 || maskBytes > s.Remaining()) throw qm::EInOutError("mask runs past the end of the file");
    TBytes skip;
    s.ReadToStream(skip, static_cast<int32_t>(maskBytes));
    s.ReadToStream(Background, s.ReadInteger());
  }

  // Reads a project file raw: the fields as stored, nothing the player adds when it loads.
  // Display names the file in messages; the pictures are written into Private.
  static void ReadProject(TStudioScene& S, const std::string& File, const std::string& Display,
                          const std::string& Private) {
    qm::TFileLoader loader;
    TBytes thumbnail, background;
    try {
      loader.ReadFromFile(File);
      ReadPictureBlocks(File, thumbnail, background);
      loader.GetBackground(S.Picture);
      loader.GetMask(S.Mask);
    } catch (const std::exception& e) {
      Fail(Display, e.what());
    }
    if (S.Mask.Width() != S.Picture.Width() || S.Mask.Height() != S.Picture.Height())
      Fail(Display, "the mask is " + SizeText(S.Mask.Width(), S.Mask.Height()) + " but the picture is " +
                        SizeText(S.Picture.Width(), S.Picture.Height()));

    S.AreaCount = loader.AreaCount();
    loader.GetWaveParams(S.Areas);
    loader.GetWeatherParam(S.Weather);
    S.Title = loader.Title;
    S.Description = ToEditorLines(loader.Description);
    std::array<qm::TSoundSlot, 8> slots;
    loader.GetSounds(slots);
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i].NameLength > 0)
        S.Sounds[i] = TSoundEntry{slots[i].FileName(), slots[i].PlayMode, slots[i].MinSeconds, slots[i].MaxSeconds};
    if (!loader.SoundFile.empty() && qm::UpperCaseAscii(loader.SoundFile) != "<NO SOUND>")
      S.HeadSound = loader.SoundFile;
    S.ObjectsText = loader.ObjectsText;
    S.BuildText = loader.BuildText;

    S.BackgroundFile = Private + "background.jpg";
    WritePrivateFile(S.BackgroundFile, background);
    // A thumbnail the builder would make again from the picture needs no file of its own.
    if (thumbnail != qzscene::MakeThumbnailJpeg(S.Picture)) {
      qm::TBitmap32 t;
      try {
        qm::DecodeJpeg(thumbnail.data(), thumbnail.size(), t);
        S.ThumbnailFile = Private + "thumbnail.jpg";
        WritePrivateFile(S.ThumbnailFile, thumbnail);
      } catch (const std::exception& e) {
        S.Notes.push_back(std::string("The stored thumbnail cannot be read (") + e.what() +
                          "); a new one will be made from the picture.");
      }
    }
  }

  static std::shared_ptr<TUnpackedFolder> MakePrivate(const std::string& Display) {
    auto folder = std::make_shared<TUnpackedFolder>();
    try {
      folder->Path = qzscene::MakePrivateTempFolder();
    } catch (const std::exception& e) {
      Fail(Display, e.what());
    }
    return folder;
  }

  static void OpenProject(TStudioScene& S, const std::string& Path) {
    auto folder = MakePrivate(Path);
    S.FUnpacked = folder;
    ReadProject(S, Path, Path, folder->Path);
    // Sounds and object pictures of a lone project file lie beside it, if anywhere.
    S.FSource = qm::IncludeTrailingSeparator(fs::absolute(fs::path(Path)).parent_path().string());
    S.FOrigin = Path;
  }

  // One file of an unpacked scene: the resource the player would look for and the scene's
  // reference to it.
  struct TRole {
    std::string Expected;  // the header name the player looks for
    std::string Stored;    // the name the scene stores
    std::string What;      // for notes
    std::string* Ref;      // the scene's field naming it, or null for an object picture
    int Object = -1;       // the object's list position
  };

  static void OpenProgram(TStudioScene& S, const std::string& Path) {
    std::vector<qzscene::TPackageEntry> entries;
    std::string headerText, error;
    if (!qzscene::ReadPackageDirectory(Path, entries, headerText, error)) {
      int32_t offset = 0, count = 0;
      // A package that is there but cannot be what it says: its own reason, path first.
      if (qm::FindPackage(Path, offset, count)) throw EStudioError(error);
      Fail(Path, "no scene is attached to this program");
    }
    if (entries.size() < 2) Fail(Path, "the attached scene holds no project");
    auto folder = MakePrivate(Path);
    S.FUnpacked = folder;
    const std::string dir = folder->Path;
    const std::string in = dir + "in/";
    std::string reason;
    if (!qm::SysMakeFolder(in, true, &reason)) Fail(dir, "cannot make a folder (" + reason + ")");

    qm::ExtractPackage(Path, {"", in + "project.qzp"});
    if (!qm::FileExists(in + "project.qzp")) Fail(Path, "the attached scene holds no project");
    ReadProject(S, in + "project.qzp", Path, dir);
    qm::DeleteFileAt(in + "project.qzp");

    // The resources by header name; of two with one name the later is the one extracted.
    std::map<std::string, size_t> byName;
    for (size_t i = 2; i < entries.size(); ++i)
      if (qm::IsBareFileName(entries[i].Name)) byName[entries[i].Name] = i;

    std::vector<TRole> roles;
    int firstFree = 8;
    for (int i = 0; i < 8; ++i) {
      TSoundEntry& e = S.Sounds[static_cast<size_t>(i)];
      if (e.File.empty()) {
        firstFree = std::min(firstFree, i);
        continue;
      }
      roles.push_back({"sound" + std::to_string(i) + qm::ExtractFileExt(e.File), e.File,
                       "sound slot " + std::to_string(i + 1), &e.File});
    }
    if (!S.HeadSound.empty() && firstFree < 8)
      roles.push_back({"sound" + std::to_string(firstFree) + qm::ExtractFileExt(S.HeadSound), S.HeadSound,
                       "the looping sound", &S.HeadSound});
    const std::vector<qzscene::TObjectEntry> objects = qzscene::ListObjects(S.ObjectsText);
    for (size_t i = 0; i < objects.size(); ++i)
      if (!objects[i].FileName.empty())
        roles.push_back({"obj" + std::to_string(i) + qm::ExtractFileExt(objects[i].FileName), objects[i].FileName,
                         "object " + std::to_string(i + 1), nullptr, static_cast<int>(i)});
    const qm::TIniStore header(headerText);
    if (header.ReadBool("Header", "Music", false)) {
      S.MusicFile = header.ReadString("Header", "MusicFile", "");
      const std::string expected = "music" + qm::ExtractFileExt(S.MusicFile);
      if (S.MusicFile.empty()) S.MusicFile = expected;
      roles.push_back({expected, S.MusicFile, "the music", &S.MusicFile});
    }

    std::vector<std::string> dest(entries.size());
    std::vector<long> resource(roles.size(), -1);
    for (size_t k = 0; k < roles.size(); ++k) {
      auto it = byName.find(roles[k].Expected);
      if (it == byName.end()) continue;
      resource[k] = static_cast<long>(it->second);
      dest[it->second] = in + std::to_string(it->second);
    }
    qm::ExtractPackage(Path, dest);

    // Each file goes back under the name the scene stores. Two different files that want
    // one name: the later one gets "-2" (or the next free number) before its extension, and
    // the scene's reference follows. Equal files share one.
    std::map<std::string, std::string> taken;  // lower-case name -> the name as written
    for (const char* own : OwnFileNames) taken[own] = "";
    taken["background.jpg"] = "";
    taken["thumbnail.jpg"] = "";
    std::map<int, std::string> objectRenames;
    for (size_t k = 0; k < roles.size(); ++k) {
      const TRole& role = roles[k];
      const std::string from = resource[k] >= 0 ? dest[static_cast<size_t>(resource[k])] : std::string();
      if (from.empty() || !qm::FileExists(from)) {
        S.Notes.push_back("The attached scene holds no " + role.Expected + " for " + role.What + " (" + role.Stored +
                          ").");
        continue;
      }
      std::string wanted = qm::ExtractFileName(role.Stored);
      if (!qm::IsBareFileName(wanted)) wanted = role.Expected;
      std::string name = wanted;
      for (int n = 2;; ++n) {
        auto it = taken.find(Lower(name));
        if (it == taken.end()) {
          if (!qm::SysRenameFile(from, dir + name, &reason)) Fail(dir + name, "cannot write the file (" + reason + ")");
          taken[Lower(name)] = name;
          break;
        }
        if (!it->second.empty() && SameFileBytes(dir + it->second, from)) {
          qm::DeleteFileAt(from);
          name = it->second;
          break;
        }
        name = NumberedName(wanted, n);
      }
      if (name == qm::ExtractFileName(role.Stored)) continue;
      if (name != wanted)
        S.Notes.push_back("Two different files of the attached scene are named " + wanted + "; the one of " +
                          role.What + " is now " + name + ".");
      if (role.Ref)
        *role.Ref = name;
      else
        objectRenames[role.Object] = name;
    }
    qm::SysRemoveEmptyFolder(in);

    if (!objectRenames.empty()) {
      TStudioObjects list;
      list.SetText(S.ObjectsText);
      for (const auto& [index, name] : objectRenames) {
        if (index >= list.Count()) continue;
        list.Item(index).FileName = name;
      }
      list.Touch();
      S.ObjectsText = list.Text();
    }
    S.FSource = dir;
    S.FOrigin = Path;
  }

  static void Open(TStudioScene& S, const std::string& Path) {
    qm::TSysFileInfo info;
    if (Path.empty() || !qm::SysGetFileInfo(Path, true, info)) Fail(Path, "no such file or folder");
    if (info.Kind == qm::TSysFileKind::Folder) {
      OpenFolder(S, Path, Path);
      return;
    }
    if (Lower(qm::ExtractFileName(Path)) == "scene.ini") {
      OpenFolder(S, fs::absolute(fs::path(Path)).parent_path().string(), Path);
      return;
    }
    char tag[8] = {};
    bool project = false;
    if (std::FILE* f = std::fopen(Path.c_str(), "rb")) {
      project = std::fread(tag, 1, 8, f) == 8 && std::memcmp(tag, qm::ProjectFileTag, 8) == 0;
      std::fclose(f);
    }
    int32_t offset = 0, count = 0;
    if (project)
      OpenProject(S, Path);
    else if (qm::FindPackage(Path, offset, count))
      OpenProgram(S, Path);
    else if (Lower(qm::ExtractFileExt(Path)) == ".qzp")
      OpenProject(S, Path);
    else
      Fail(Path, "no scene is attached to this program");
  }
};

void TStudioScene::Open(const std::string& Path) {
  TStudioScene fresh;
  TReader::Open(fresh, Path);
  *this = std::move(fresh);
}

}  // namespace qzstudio
