// Saving a scene folder: every file under a temporary name first, so that a failed step loses
// nothing.
#include "uStudioSceneFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/uPaths.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "sys/uSysFiles.h"
#include "uStudioObjects.h"

namespace qzstudio {

using namespace scenefile;
namespace fs = std::filesystem;

// The steps of saving; a nested type so that they reach the scene's own fields.
struct TStudioScene::TWriter {
  // One file of a save: its bytes, a file to copy, or the mask picture.
  struct TWrite {
    // The destination is always the folder path followed by Name, so Name must be a bare file
    // name.
    std::string Name;
    // These bytes are written as they stand only when Source is empty and neither Mask nor Png is
    // set.
    TBytes Bytes;
    // A copy's source is read whole by ReadFileOrFail only when its temporary is written, not when
    // the plan is built.
    std::string Source;
    // When set, the bitmap passed to WriteTemporary is saved as PNG, unless Png is also set.
    bool Mask = false;
    // The pointer is taken from the scene's own picture, which must still be alive when the
    // temporaries are written.
    const qm::TBitmap32* Png = nullptr;  // a picture to write as PNG
    // This is empty until a temporary exists and empty again once it is renamed or deleted, so
    // RemoveTemporaries touches only files not yet in place.
    std::string Temp;

    static TWrite Text(const std::string& Name, const std::string& Content) {
      TWrite w;
      w.Name = Name;
      w.Bytes.assign(Content.begin(), Content.end());
      return w;
    }
    static TWrite Copy(const std::string& Name, const std::string& Source) {
      TWrite w;
      w.Name = Name;
      w.Source = Source;
      return w;
    }
    static TWrite Data(const std::string& Name, TBytes Content) {
      TWrite w;
      w.Name = Name;
      w.Bytes = std::move(Content);
      return w;
    }
    static TWrite PngPicture(const std::string& Name, const qm::TBitmap32& Picture) {
      TWrite w;
      w.Name = Name;
      w.Png = &Picture;
      return w;
    }
    // The name is fixed to match the Mask=mask.png line that SceneIniText writes.
    static TWrite MaskPicture() {
      TWrite w;
      w.Name = "mask.png";
      w.Mask = true;
      return w;
    }
  };

  // Every file reference is cut to its file-name part, because the saved files sit beside
  // scene.ini; HasMask and BuildInFile must agree with what Save puts in its plan.
  static std::string SceneIniText(const TStudioScene& S, bool HasMask, bool BuildInFile) {
    auto part = [](const std::string& Name) { return qm::ExtractFileName(Name); };
    std::string t;
    t += "[Scene]\n";
    t += "Title=" + S.Title + "\n";
    t += "Description=" + EscapeLines(S.Description) + "\n";
    t += "Background=" + part(S.BackgroundFile) + "\n";
    t += "Thumbnail=" + part(S.ThumbnailFile) + "\n";
    if (HasMask) t += "Mask=mask.png\n";
    t += "SoundFile=" + part(S.HeadSound) + "\n";
    t += "Music=" + part(S.MusicFile) + "\n";
    // AreaCount is clamped to 0..4, so 6 writes [Area1] to [Area4] and a negative count writes
    // none; sections count from 1.
    for (int32_t a = 0; a < std::clamp(S.AreaCount, 0, 4); ++a) {
      const qm::TWaveParam& w = S.Areas[static_cast<size_t>(a)];
      t += "\n[Area" + std::to_string(a + 1) + "]\n";
      t += "Amplitude=" + std::to_string(w.Amplitude) + "\n";
      t += "WaveCount=" + std::to_string(w.WaveCount) + "\n";
      t += "PhaseSpeed=" + std::to_string(w.PhaseSpeed) + "\n";
      t += "Direction=" + std::to_string(w.Direction) + "\n";
      t += "HorzWave=" + std::to_string(w.HorzWave) + "\n";
      t += "VertWave=" + std::to_string(w.VertWave) + "\n";
      t += "Perspective=" + std::to_string(w.Perspective) + "\n";
      t += "WaveAngle=" + std::to_string(w.WaveAngle) + "\n";
      t += "JitterRange=" + std::to_string(w.JitterRange) + "\n";
      t += "Mirror=" + std::to_string(w.Mirror) + "\n";
    }
    const qm::TWeatherParam& we = S.Weather;
    t += "\n[Weather]\n";
    t += "Kind=" + WeatherKindName(we.Kind) + "\n";
    t += "Count=" + std::to_string(we.Count) + "\n";
    t += "SpeedIndex=" + std::to_string(we.SpeedIndex) + "\n";
    t += "Angle=" + std::to_string(we.Angle) + "\n";
    t += "Length=" + std::to_string(we.Length) + "\n";
    t += "Opacity=" + std::to_string(we.Opacity) + "\n";
    // The list stops at the first entry with an empty File, so files "a", "", "c" give only
    // [Sound0]; sound sections count from 0.
    for (size_t i = 0; i < S.Sounds.size() && !S.Sounds[i].File.empty(); ++i) {
      const TSoundEntry& e = S.Sounds[i];
      t += "\n[Sound" + std::to_string(i) + "]\n";
      t += "File=" + part(e.File) + "\n";
      t += "PlayMode=" + std::to_string(e.PlayMode) + "\n";
      t += "MinSeconds=" + std::to_string(e.MinSeconds) + "\n";
      t += "MaxSeconds=" + std::to_string(e.MaxSeconds) + "\n";
    }
    if (!S.ObjectsText.empty()) t += "\n[Objects]\nFile=objects.ini\n";
    t += "\n[Build]\n";
    // Text that fits one ini line is written inline; anything else goes to build.txt, written by
    // Save.
    t += BuildInFile ? std::string("File=build.txt\n") : "Text=" + S.BuildText + "\n";
    return t;
  }

  // Object pictures chosen from elsewhere are copied into the scene folder, where the builder
  // looks for them under their file-name part; the saved text names them so.
  static std::string RelativeObjectNames(const std::string& Text) {
    // Only names that IsChosenFromElsewhere accepts are cut to their file-name part.
    TStudioObjects list;
    list.SetText(Text);
    bool changed = false;
    for (int32_t i = 0; i < list.Count(); ++i) {
      std::string& name = list.Item(i).FileName;
      if (IsChosenFromElsewhere(name)) {
        name = qm::ExtractFileName(name);
        changed = true;
      }
    }
    // Unchanged text is returned exactly as given rather than rebuilt from the parsed list.
    if (!changed) return Text;
    list.Touch();
    return list.Text();
  }

  // This is run on failure; steps already renamed have an empty Temp, so files already replaced
  // are left as they are.
  static void RemoveTemporaries(std::vector<TWrite>& Plan) {
    for (TWrite& w : Plan)
      if (!w.Temp.empty()) {
        qm::SysDeleteFile(w.Temp);
        w.Temp.clear();
      }
  }

  // Creates a fresh temporary file in Dir; the caller writes it.
  static std::FILE* CreateTemporary(const std::string& Dir, std::string& Temp) {
    // The counter is shared by every call, and with the process id it keeps names apart between
    // saves and between running instances; only EEXIST leads to another try, up to 100.
    static unsigned counter = 0;
    for (int tries = 0; tries < 100; ++tries) {
      Temp = Dir + ".qzstudio-" + std::to_string(qm::SysProcessId()) + "-" + std::to_string(counter++) + ".tmp";
      if (std::FILE* f = qm::SysCreateNewFile(Temp)) return f;
      if (errno != EEXIST) break;
    }
    // errno is restored after clearing Temp so that the caller's ErrnoText reports the creation
    // error.
    const int error = errno;
    Temp.clear();
    errno = error;
    return nullptr;
  }

  static void WriteTemporary(const std::string& Dir, const qm::TBitmap32& Mask, TWrite& W) {
    const std::string dest = Dir + W.Name;
    std::FILE* f = CreateTemporary(Dir, W.Temp);
    if (!f) Fail(dest, "cannot write the file (" + ErrnoText(errno) + ")");
    // For pictures the new file only reserves a unique name; it is closed, and SavePng writes that
    // path itself.
    if (W.Mask || W.Png) {
      std::fclose(f);
      try {
        qm::SavePng(W.Png ? *W.Png : Mask, W.Temp, false);
      } catch (const std::exception& e) {
        Fail(dest, e.what());
      }
      return;
    }
    // Data refers to the freshly read source bytes for a copy, else to W.Bytes.
    const TBytes bytes = W.Source.empty() ? TBytes() : ReadFileOrFail(W.Source);
    const TBytes& data = W.Source.empty() ? W.Bytes : bytes;
    // errno is cleared and kept before fclose, so the error from the write or the sync is reported
    // in preference to one from closing.
    errno = 0;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // On disk before it replaces the old file, so that a crash leaves one or the other.
    ok = qm::SysSyncFile(f) && ok;
    const int error = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) Fail(dest, "cannot write the file (" + ErrnoText(error != 0 ? error : errno) + ")");
  }

  // The order of work is: check, build a plan of writes with scene.ini last, write every
  // temporary, rename each one over its destination, and only after all renames update the scene's
  // fields; on failure the temporaries are removed and the exception goes on.
  static void Save(TStudioScene& S, const std::string& Folder) {
    // Nothing on disk is touched when the scene has problems, and only the first problem is
    // reported.
    const std::vector<std::string> problems = S.Problems();
    if (!problems.empty()) throw EStudioError(problems.front());
    const std::string folder = AbsoluteFolder(Folder);
    std::error_code ec;
    // The error code is ignored when the folder ends up existing, so an existing folder passes.
    fs::create_directories(folder, ec);
    if (!qm::DirectoryExists(folder)) Fail(folder, "cannot create the folder (" + ec.message() + ")");
    const std::string dir = folder + "/";

    // A mask wholly of AreaColors[0] writes no mask.png and no Mask= line; the scan stops at the
    // first other pixel.
    bool hasMask = false;
    for (int32_t y = 0; y < S.Mask.Height() && !hasMask; ++y) {
      const uint32_t* row = S.Mask.ScanLine(y);
      for (int32_t x = 0; x < S.Mask.Width(); ++x)
        if (row[x] != qm::AreaColors[0]) {
          hasMask = true;
          break;
        }
    }
    const bool buildInFile = !FitsOneIniLine(S.BuildText);
    const std::vector<TNames::TNamed> named = TNames::NamedFiles(S);

    std::vector<TWrite> plan;
    const std::string objectsText = RelativeObjectNames(S.ObjectsText);
    if (!objectsText.empty()) plan.push_back(TWrite::Text("objects.ini", objectsText));
    if (buildInFile) plan.push_back(TWrite::Text("build.txt", S.BuildText));
    if (hasMask) plan.push_back(TWrite::MaskPicture());
    // A turned or scaled picture is written as it now stands into the scene folder, under a name
    // of its own so that it never replaces the file it came from: a photograph again as JPEG,
    // any other picture as PNG, so that nothing is lost twice.
    std::string turnedName;
    if (S.PictureTurned || S.PictureScaled) {
      const std::string file = qm::ExtractFileName(S.BackgroundFile);
      // The extension is cut off, so "beach.jpg" gives the stem "beach".
      std::string stem = file.substr(0, file.size() - qm::ExtractFileExt(file).size());
      // A scaled picture is named by its size (and is upright already); a turned one as such.
      const std::string mark = S.PictureScaled ? "-" + std::to_string(S.Picture.Width()) + "x" +
                                                     std::to_string(S.Picture.Height())
                                               : "-upright";
      // The mark is added only when missing, so resaving "beach-1920x1080" at that size keeps its
      // name; when the picture is both turned and scaled, the size mark is used.
      if (stem.size() < mark.size() || stem.compare(stem.size() - mark.size(), mark.size(), mark) != 0) stem += mark;
      if (KindOfName(S.BackgroundFile) == TPictureKind::Jpeg) {
        turnedName = stem + ".jpg";
        std::vector<uint8_t> jpeg;
        try {
          jpeg = qm::EncodeJpeg(S.Picture, 95);
        } catch (const std::exception& e) {
          Fail(dir + turnedName, e.what());
        }
        plan.push_back(TWrite::Data(turnedName, TBytes(jpeg.begin(), jpeg.end())));
      } else {
        turnedName = stem + ".png";
        plan.push_back(TWrite::PngPicture(turnedName, S.Picture));
      }
    }
    for (const TNames::TNamed& n : named) {
      // The original background is not copied when a re-encoded one replaces it.
      if (!turnedName.empty() && n.What == "The background") continue;
      const std::string name = qm::ExtractFileName(n.Name);
      // The first plan entry for a file name wins, so an outside file of the same name never
      // overwrites mask.png, scene files or the new picture.
      if (std::any_of(plan.begin(), plan.end(), [&](const TWrite& w) { return w.Name == name; })) continue;
      std::error_code same;
      // A file already in its place, as when saving in place, is not copied; if equivalent reports
      // an error, the file is copied.
      if (fs::equivalent(n.Path, dir + name, same)) continue;
      plan.push_back(TWrite::Copy(name, n.Path));
    }
    // The new background name is set only while the ini text is built, so a failed save leaves the
    // scene as it was.
    const std::string background = S.BackgroundFile;
    if (!turnedName.empty()) S.BackgroundFile = turnedName;
    const std::string ini = SceneIniText(S, hasMask, buildInFile);
    S.BackgroundFile = background;
    plan.push_back(TWrite::Text("scene.ini", ini));

    // This is checked before any temporary exists, so this failure leaves nothing to clean up.
    for (const TWrite& w : plan)
      if (qm::DirectoryExists(dir + w.Name)) Fail(dir + w.Name, "a folder of that name is in the way");
    try {
      for (TWrite& w : plan) WriteTemporary(dir, S.Mask, w);
      // scene.ini comes last: until it is replaced the folder still reads as the old scene.
      for (TWrite& w : plan) {
        std::string reason;
        if (!qm::SysRenameFile(w.Temp, dir + w.Name, &reason))
          Fail(dir + w.Name, "cannot replace the file (" + reason + ")");
        // Once renamed, a file stays even if a later rename fails; clearing Temp keeps it from
        // being deleted.
        w.Temp.clear();
      }
    } catch (...) {
      RemoveTemporaries(plan);
      throw;
    }

    // After a save, references name files in the folder, so only their file-name part is kept;
    // empty names stay empty.
    auto part = [](std::string& Name) {
      if (!Name.empty()) Name = qm::ExtractFileName(Name);
    };
    if (!turnedName.empty()) S.BackgroundFile = turnedName;
    S.PictureTurned = false;
    S.PictureScaled = false;
    part(S.BackgroundFile);
    part(S.ThumbnailFile);
    for (TSoundEntry& e : S.Sounds) part(e.File);
    part(S.HeadSound);
    part(S.MusicFile);
    S.ObjectsText = objectsText;
    S.FFolder = folder;
    S.FSource = dir;
    S.Modified = false;
  }
};

void TStudioScene::Save() {
  // FFolder is set by a successful SaveAs, which goes through TWriter::Save.
  if (FFolder.empty()) throw EStudioError("The scene has no folder yet; choose one with Save As.");
  TWriter::Save(*this, FFolder);
}

void TStudioScene::SaveAs(const std::string& Folder) { TWriter::Save(*this, Folder); }

}  // namespace qzstudio
