// How many decoded pixels a scene's object pictures may take together, and what a picture
// will take, read from its header before anything is decoded. Each picture is bounded on
// its own; without a total a small saver of a few objects on one large GIF took gigabytes
// and minutes to start.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// Eight times the output's pixels: room for objects as large as the screen, several of
// them, a GIF's frames included. Never less than the floor, so that a small window or a
// preview still takes an ordinary scene (eight 1920x1080 screens), never more than the
// ceiling (about 540 MB of pixels), however large the screen.
constexpr int64_t PictureBudgetPerOutputPixel = 8;
constexpr int64_t PictureBudgetFloor = int64_t(1) << 24;
constexpr int64_t PictureBudgetCeiling = int64_t(1) << 27;
int64_t ScenePictureBudget(int32_t OutputWidth, int32_t OutputHeight);

// What a picture will take once decoded, from its header: a still picture's width x height;
// a GIF's frames summed (its blocks walked, the compressed data skipped) and, in
// CanvasPixels, its logical screen, which a GIF object plays it into and a still picture
// taken from a GIF is made of (0 for other formats).
struct TPictureCost {
  bool Known = false;  // false: no header we can read, and no decoder would take it either
  int64_t DecodedPixels = 0;
  int64_t CanvasPixels = 0;
};
TPictureCost PictureCost(const std::string& FileName, const std::vector<uint8_t>& Bytes);

}  // namespace qm
