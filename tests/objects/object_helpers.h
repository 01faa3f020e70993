// Helpers shared by the object tests: an object without a picture for motion and timing,
// a 1:1 reference draw through CombinePixel, and INI text building.
#pragma once
#include <string>

#include "base/uRandom.h"
#include "objects/uObject.h"

namespace qmtest {

// An object with a picture size but no picture, so placement and motion run without files.
class TBareObject : public qm::TAnimObject {
 public:
  explicit TBareObject(qm::TNewObjectKey Key, int32_t PicWidth = 20, int32_t PicHeight = 10) : TAnimObject(Key) {
    FPicWidth = PicWidth;
    FPicHeight = PicHeight;
  }
  void LoadSettings(const std::string& Text) override { LoadCommonSettings(Text); }
};

// One section "Obj0" with the given key=value lines.
inline std::string Section(const std::string& Lines, int Index = 0) {
  return "[Obj" + std::to_string(Index) + "]\n" + Lines + "\n";
}

// Settings loaded, scene and output frame set as the engine sets them, not started.
inline void Prepare(qm::TAnimObject& Obj, const std::string& Lines, int32_t SceneW = 400, int32_t SceneH = 300,
                    int32_t FrameW = 800, int32_t FrameH = 600) {
  Obj.LoadSettings(Section(Lines));
  Obj.FSceneWidth = SceneW;
  Obj.FSceneHeight = SceneH;
  Obj.FFrameRect = {0, 0, FrameW, FrameH};
}

// Draws Source 1:1 at (0, 0) onto Dest through the object's CombinePixel, as the engine
// does at scale 1; the source's master alpha is passed as M.
inline void ReferenceDraw(const qm::TAnimImgObject& Obj, const qm::TBitmap32& Source, qm::TBitmap32& Dest) {
  for (int32_t y = 0; y < Source.Height() && y < Dest.Height(); ++y)
    for (int32_t x = 0; x < Source.Width() && x < Dest.Width(); ++x)
      Obj.CombinePixel(Source.Pixel(x, y), Dest.ScanLine(y)[x], Source.MasterAlpha);
}

// Fixes the generator for the test's lifetime; every Randomize() then reseeds with Seed.
struct TFixedSeed {
  explicit TFixedSeed(uint32_t Seed) { qm::SetFixedSeed(Seed); }
  ~TFixedSeed() { qm::SetFixedSeed(std::nullopt); }
};

// Workers off for the test's lifetime: objects advance only through WorkerTick.
struct TNoWorkers {
  TNoWorkers() { qm::SetObjectWorkersEnabled(false); }
  ~TNoWorkers() { qm::SetObjectWorkersEnabled(true); }
};

}  // namespace qmtest
