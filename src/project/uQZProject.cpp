#include "project/uQZProject.h"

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
}

bool TProject::LoadFromFile(const std::string& FileName) {
  FreeContents();
  CreateContents();
  LoadError = "project reading is not built yet";
  return false;
}

int TProject::GetSoundCount() const {
  for (int i = 0; i < 8; ++i)
    if (Sounds[static_cast<size_t>(i)].NameLength == 0) return i;
  return 8;
}

}  // namespace qm
