// Snowfall overlay: up to 1000 flakes that fall, drift and wrap, blended as small white
// spots into the bitmap the engine hands it.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/uBitmap32.h"
#include "render/uRectList.h"

namespace qm {

struct TSnowFlake {
  double X = 0;
  double Y = 0;
  int32_t Size = 2;   // 2..4: shape and fall-speed factor
  int32_t Drift = 0;  // -1, 0 or +1 per unit of fall step
};

class TSnow {
 public:
  TSnow() = default;
  ~TSnow() = default;

  // Count := N, at most 1000; a negative N means no flakes. Takes effect at Reset.
  void SetCount(int32_t N);
  // Gives Count flakes a random start inside Bitmap.
  void Reset();
  // Moves every flake by one frame, then draws them all into Bitmap.
  void Step();
  // Draws every flake at its rounded position with this frame's Opacity.
  void DrawFlakes();

  int32_t Count = 0;
  TBitmap32* Bitmap = nullptr;  // not owned
  TRectList* Drawn = nullptr;   // when set, gets the box of every flake drawn
  std::vector<TSnowFlake> Flakes;
  int32_t SpeedIndex = 0;  // clamped into the speed table when used
  int32_t UserSpeed = 0;
  int32_t Elapsed = 0;
  int32_t Opacity = 0;  // 0..10; larger values count as 10

 private:
  // Draws one flake; pixels outside Bitmap are skipped.
  void DrawFlake(int64_t X, int64_t Y, int32_t Size);
  // Alphas of this frame for the bases 160, 60, 200, 160, 60, 240 (low 8 bits kept).
  uint32_t FA2Core = 0, FA2Edge = 0, FA3Core = 0, FA3Side = 0, FA3Corner = 0, FA4 = 0;
};

// Low 8 bits of Round(Base x Opacity x 10 / 100), the weather's alpha rule.
uint32_t WeatherAlpha(int32_t Base, int32_t Opacity);

}  // namespace qm
