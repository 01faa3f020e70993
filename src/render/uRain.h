// Rainfall overlay: up to 1000 drops falling along one slant, each drawn as a two-part
// streak (fainter above, brighter below) blended into the bitmap the engine hands it.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/uBitmap32.h"
#include "render/uRectList.h"

namespace qm {

struct TRainDrop {
  double X = 0;  // upper end of the streak
  double Y = 0;
  int32_t Size = 2;          // 2..4: fall speed, brightness and strength
  int32_t LengthFactor = 1;  // 1..4
};

class TRain {
 public:
  TRain() = default;
  ~TRain() = default;

  // Count := N, at most 1000; a negative N means no drops. Takes effect at Reset.
  void SetCount(int32_t N);
  // Gives Count drops a random start inside Bitmap.
  void Reset();
  // Moves every drop by one frame, then draws them all into Bitmap.
  void Step();

  int32_t Count = 0;
  TBitmap32* Bitmap = nullptr;  // not owned
  TRectList* Drawn = nullptr;   // when set, gets the bounding box of every streak drawn
  std::vector<TRainDrop> Drops;
  int32_t SpeedIndex = 0;  // clamped into the speed table when used
  int32_t Elapsed = 0;
  int32_t Angle = 0;  // degrees; its cosine is the sideways move per pixel of fall
  int32_t UserSpeed = 0;
  int32_t Length = 0;   // tenths of a pixel per unit of LengthFactor x Size
  int32_t Opacity = 0;  // 0..10; larger values count as 10

 private:
  void DrawDrops();
};

}  // namespace qm
