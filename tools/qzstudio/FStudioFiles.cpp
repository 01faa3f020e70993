// The file commands: new, open, save, build, install and test runs. File choosers are FLTK's
// own (FFileChooser), so they look and behave the same on every desktop.
#include "FStudioWidgets.h"
#include "FStudioBusy.h"
#include "FStudioAsk.h"
#include "FStudioScaleDialog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "FFileChooser.h"
#include "base/uPaths.h"
#include "platform/sdl/uSignals.h"
#include "sys/uSysFiles.h"
#include "uSaverInstall.h"
#include "uToolCommon.h"

namespace qzstudio {

std::string TStudioWindow::PickFile(const char* Title, const char* Pattern, const std::string& Start, bool Create,
                                   bool Folder) {
  const std::string v = ChooseFile(Title, Pattern, Start, Create, Folder);
  if (!v.empty()) FLastDir = qm::ExtractFilePath(v);
  return v;
}

std::string TStudioWindow::SceneName() const {
  std::string name = Editor.Scene.Title.empty() ? std::string("Scene") : Editor.Scene.Title;
  for (char& c : name)
    if (c == '/' || c == '\\' || c == '\n' || c == '\r') c = '-';
  return name;
}

bool TStudioWindow::ConfirmDiscard() {
  // Asked to end by a signal: nobody is asked anything.
  if (qm::TerminationRequested()) return true;
  if (!Editor.HasScene() || !Editor.Scene.Modified) return true;
  const int c = StudioChoice(this, "The scene has changes that are not saved.", "Cancel", "Save", "Discard");
  if (c == 2) return true;
  if (c == 1) return SaveScene(false);
  return false;
}

void TStudioWindow::NewScene() {
  if (!ConfirmDiscard()) return;
  const std::string f = PickFile("New scene from a picture", "Pictures (*.{jpg,jpeg,png,bmp})", FLastDir, false);
  if (!f.empty()) OpenPath(f);
}

void TStudioWindow::OpenScene() {
  if (!ConfirmDiscard()) return;
  const std::string f =
      PickFile("Open a scene (scene.ini, .qzp, .scr, .exe)", "Scenes (scene.ini,*.{qzp,scr,exe})\tAll files (*)", FLastDir, false);
  if (!f.empty()) OpenPath(f);
}

namespace {

// About what opening costs per picture pixel (decoding, the mask, the preview's engine), to
// tell whether it will take long enough to say so.
constexpr double OpenNanosPerPixel = 80;
// Saving writes the mask as PNG and a turned or scaled picture as JPEG.
constexpr double SaveNanosPerPixel = 40;

double Milliseconds(std::chrono::steady_clock::time_point Since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Since).count();
}

}  // namespace

void TStudioWindow::OpenPath(const std::string& Path) {
  const std::string ext = qm::LowerCaseAscii(qm::ExtractFileExt(Path));
  const bool picture = ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp";
  const std::string name = qm::ExtractFileName(Trim(Path));
  // A photo larger than every screen here: how large its scene is to be, asked before the
  // long decoding so that only the chosen size is ever worked on.
  TPictureSize screen, size;
  if (picture && TStudioScene::PictureFileSize(Path, size.Width, size.Height)) {
    const TPictureSize monitor = LargestMonitor();
    const std::vector<TScaleOption> options = ScaleDownOptions(size.Width, size.Height, monitor.Width, monitor.Height);
    if (!options.empty() && !AskScaleDown(this, name, size.Width, size.Height, options, screen)) return;
  }
  const auto started = std::chrono::steady_clock::now();
  try {
    TBusyWindow busy(*this, "Opening " + name + "...", double(size.Width) * size.Height, OpenNanosPerPixel);
    const TStudioScene::TProgress progress = [&](double Done, const std::string& What) { busy.Step(Done, What); };
    if (picture)
      Editor.NewFromPicture(Path, screen, progress);
    else
      Editor.Open(Path);
    busy.Step(1, "Showing " + name + "...");
    FCanvas->SceneLoaded();
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  if (FTiming)
    std::fprintf(stderr, "opened %s: %dx%d in %.0f ms\n", name.c_str(), Editor.Scene.Picture.Width(),
                 Editor.Scene.Picture.Height(), Milliseconds(started));
  Editor.SetArea(1);
  // Choosers start beside what was opened.
  FLastDir = qm::ExtractFilePath(Trim(Path));
  SyncControls();
  UpdateTitle();
  if (!Editor.Scene.Notes.empty()) {
    std::string text;
    for (const std::string& n : Editor.Scene.Notes) text += n + "\n";
    StudioMessage(this, text);
  }
}

bool TStudioWindow::SaveScene(bool As) {
  if (!Editor.HasScene()) return false;
  try {
    if (As || Editor.Scene.Folder().empty()) {
      const std::string start = Editor.Scene.Folder().empty() ? FLastDir + SceneName() : Trim(Editor.Scene.Folder());
      const std::string folder = PickFile("Save the scene in a folder", "*", start, true, true);
      if (folder.empty()) return false;
      TBusyWindow busy(*this, "Saving the scene...", ScenePixels(), SaveNanosPerPixel);
      Editor.SaveAs(folder);
    } else {
      TBusyWindow busy(*this, "Saving the scene...", ScenePixels(), SaveNanosPerPixel);
      Editor.Save();
    }
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
  UpdateTitle();
  return true;
}

// The programs a scene is attached to: beside this tool, as the build puts them.
std::string ProgramFor(bool Windows) {
  const std::string self = qzscene::SelfFolder();
  const char* env = std::getenv(Windows ? "QUILLMERE_WINDOWS_PROGRAM" : "QUILLMERE_PROGRAM");
  if (env && *env) return env;
  return self + (Windows ? "quillmere.exe" : "quillmere");
}

void TStudioWindow::BuildScene(bool Windows) {
  if (!Editor.HasScene()) return;
  const std::string program = ProgramFor(Windows);
  if (!qm::FileExists(program)) {
    ShowError(program + ": the " + (Windows ? "Windows " : "") + "program to attach the scene to is not there.");
    return;
  }
  if (Editor.Scene.Modified || Editor.Scene.Folder().empty()) {
    if (StudioChoice(this, "The scene must be saved before it is built.", "Cancel", "Save", nullptr) != 1 || !SaveScene(false))
      return;
  }
  const std::string start = qm::ExtractFilePath(Trim(Editor.Scene.Folder())) + SceneName() + ".scr";
  const std::string out = PickFile("Build the saver as", "Savers (*.{scr,exe})", start, true);
  if (out.empty()) return;
  try {
    Editor.Scene.Build(out, program);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  StudioMessage(this, "Built " + out);
}

// Builds the saver into a private folder and installs it for the user, as qzscene install
// does; the built copy goes again.
void TStudioWindow::InstallScene() {
  if (!Editor.HasScene()) return;
  const std::string program = ProgramFor(false);
  if (!qm::FileExists(program)) {
    ShowError(program + ": the program to attach the scene to is not there.");
    return;
  }
  if (Editor.Scene.Modified || Editor.Scene.Folder().empty()) {
    if (StudioChoice(this, "The scene must be saved before it is installed.", "Cancel", "Save", nullptr) != 1 || !SaveScene(false))
      return;
  }
  std::string folder, report;
  try {
    folder = qzscene::MakePrivateTempFolder();
    const std::string built = folder + "scene.scr";
    Editor.Scene.Build(built, program);
    qzscene::TInstallOptions options;
    const char* home = std::getenv("HOME");
    options.Home = home ? home : "";
    const std::string name = qzscene::InstallSaver(built, options, report);
    StudioMessage(this, "Installed as " + name + ".\n\n" + report + "\nqzscene uninstall " + name +
                            " takes it away again.");
  } catch (const std::exception& e) {
    ShowError(report + e.what());
  }
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

void TStudioWindow::TestScene(bool FullScreen) {
  if (!Editor.HasScene()) return;
  const std::string program = ProgramFor(false);
  if (Editor.Scene.Modified || Editor.Scene.Folder().empty()) {
    if (StudioChoice(this, "The scene must be saved before it is tested.", "Cancel", "Save", nullptr) != 1 || !SaveScene(false))
      return;
  }
  std::string folder;
  try {
    folder = qzscene::MakePrivateTempFolder();
    // A name ending in .exe plays in a window; any other is the saver.
    const std::string out = folder + (FullScreen ? "scene.scr" : "scene.exe");
    Editor.Scene.Build(out, program);
    const int64_t pid = qm::SysStartProgram(out, FullScreen ? std::vector<std::string>{"/s"} : std::vector<std::string>{});
    if (pid < 0) throw EStudioError(out + ": cannot be started");
    FTests.push_back({pid, folder});
  } catch (const std::exception& e) {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    ShowError(e.what());
  }
}

}  // namespace qzstudio
