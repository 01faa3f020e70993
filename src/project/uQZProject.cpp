#include "project/uQZProject.h"

#include <exception>
#include <system_error>
#include <thread>

#include "base/uPaths.h"
#include "project/uFileIO.h"

namespace qm {

TProject::TProject() { CreateContents(); }

TProject::~TProject() { FreeContents(); }

void TProject::FreeContents() {
  Objects.Clear();
  Background.SetSize(0, 0);
  Thumbnail.SetSize(0, 0);
  Mask.SetSize(0, 0);
}

void TProject::CreateContents() {
  WaveParams = {};
  Weather = {};
  Sounds = {};
  Title.clear();
  Description.clear();
  ObjectsText.clear();
  BuildText.clear();
  Width = 0;
  Height = 0;
}

bool TProject::LoadFromFile(const std::string& FileName) {
  LoadError.clear();
  try {
    TFileLoader loader;
    FreeContents();
    CreateContents();
    loader.ReadFromFile(FileName);
    // The background is decoded on a second thread while the mask's runs are written out
    // here; the two meet only where they are compared below. A bad mask is still the error
    // reported, and leaves no background behind, as when the two were made in turn.
    std::exception_ptr backgroundError;
    auto decodeBackground = [&] {
      try {
        loader.GetBackground(Background);
      } catch (...) {
        backgroundError = std::current_exception();
      }
    };
    std::thread backgroundThread;
    try {
      backgroundThread = std::thread(decodeBackground);
    } catch (const std::system_error&) {
      // No thread to be had: the background follows the mask.
    }
    try {
      loader.GetMask(Mask);
    } catch (...) {
      if (backgroundThread.joinable()) backgroundThread.join();
      Background.SetSize(0, 0);
      throw;
    }
    if (backgroundThread.joinable()) backgroundThread.join();
    else decodeBackground();
    if (backgroundError) std::rethrow_exception(backgroundError);
    loader.GetThumbnail(Thumbnail);
    // The engine reads the mask and the background pixel for pixel side by side.
    if (Mask.Width() != Background.Width() || Mask.Height() != Background.Height())
      throw EProjectError("mask is " + std::to_string(Mask.Width()) + "x" + std::to_string(Mask.Height()) +
                          " but the background is " + std::to_string(Background.Width()) + "x" +
                          std::to_string(Background.Height()));
    loader.GetWaveParams(WaveParams);
    loader.GetWeatherParam(Weather);
    loader.GetSounds(Sounds);
    Title = loader.Title;
    Description = loader.Description;
    ObjectsText = loader.ObjectsText;
    BuildText = loader.BuildText;
    Width = Background.Width();
    Height = Background.Height();

    if (Weather.Opacity == 0 && Weather.Kind == 1) Weather.Opacity = 9;
    if (Weather.Opacity == 0 && Weather.Kind == 2) Weather.Opacity = 6;

    // The head's single background sound loops in the first free slot; with all eight
    // slots in use there is no room for it and it is dropped.
    const std::string& head = loader.SoundFile;
    if (!head.empty() && UpperCaseAscii(head) != "<NO SOUND>") {
      const int free = GetSoundCount();
      if (free < 8) {
        TSoundSlot& slot = Sounds[static_cast<size_t>(free)];
        slot.SetFileName(head);
        slot.PlayMode = 0;
      }
    }

    Objects.LoadFromIni(ObjectsText);
    return true;
  } catch (const std::exception& e) {
    LoadError = e.what();
    return false;
  } catch (...) {
    LoadError = "unknown error";
    return false;
  }
}

int TProject::GetSoundCount() const {
  for (int i = 0; i < 8; ++i)
    if (Sounds[static_cast<size_t>(i)].NameLength == 0) return i;
  return 8;
}

}  // namespace qm
