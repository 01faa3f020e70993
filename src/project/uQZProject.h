// TProject: one loaded scene in memory. It owns its pictures, records and object list;
// the engine keeps references into it while it runs, so a project outlives its engine.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "gfx/uBitmap32.h"
#include "objects/uObject.h"
#include "project/uCommonConst.h"

namespace qm {

class TProject {
 public:
  TProject();
  ~TProject();
  TProject(const TProject&) = delete;
  TProject& operator=(const TProject&) = delete;

  // Loads a project file. False on any error; LoadError then says why.
  bool LoadFromFile(const std::string& FileName);
  // The record of water area Index + 1 (Index 0 to 3).
  TWaveParam& GetWaveParam(int Index) { return WaveParams[static_cast<size_t>(Index)]; }
  void SetSpeed(int32_t Value) { Speed = Value; }
  // Index of the first slot with an empty name, or 8.
  int GetSoundCount() const;

  TBitmap32 Background;
  TBitmap32 Thumbnail;
  TBitmap32 Mask;
  // When set, Mask stands for itself scaled to this size by nearest neighbour (ScaleNearest):
  // a fitted scene whose mask only the engine reads keeps it at its own size (ResizeProject).
  int32_t MaskScaleWidth = 0, MaskScaleHeight = 0;
  std::array<TWaveParam, 4> WaveParams{};
  TWeatherParam Weather{};
  std::string Title;
  std::string Description;
  int32_t Width = 0;   // design size: the background's size right after loading
  int32_t Height = 0;
  int32_t Speed = 100;
  std::array<TSoundSlot, 8> Sounds{};
  std::string ObjectsText;
  std::string BuildText;
  std::string LoadError;
  // Declared last so that it is destroyed first: the workers end before the pictures go.
  TAnimObjects Objects;

 private:
  void FreeContents();
  void CreateContents();
};

}  // namespace qm
