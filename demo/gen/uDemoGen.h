// The demo scene's generator: paints the landscape and its water mask, draws the object
// pictures, synthesizes the sounds and writes the music, all from fixed seeds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"

namespace demo {

constexpr int SceneWidth = 1280;
constexpr int SceneHeight = 800;
// The far shore: the first row of the lake, about which it mirrors the land and sky.
constexpr int ShoreRow = 470;
// Below this row the lake is its own area whose waves grow towards the viewer.
constexpr int NearWaterRow = 680;
constexpr int SampleRate = 22050;

// The background picture and the mask of its four water areas (opaque pixels, area colours).
void PaintLandscape(qm::TBitmap32& Background, qm::TBitmap32& Mask);

// The boat, on a plain key-colour ground (the bottom-left pixel is that colour).
void PaintBoat(qm::TBitmap32& Boat);
// The frames of a gull beating its wings; transparent pixels have alpha 0.
std::vector<qm::TBitmap32> PaintGullFrames();

// Mono 16-bit sounds at SampleRate.
std::vector<int16_t> SynthLapping();   // seamless loop
std::vector<int16_t> SynthBirdCall();
std::vector<int16_t> SynthBell();

// A Standard MIDI File (format 1) of the calm tune.
std::vector<uint8_t> ComposeMusic();

// File writers. Each throws std::runtime_error naming the file when it cannot be written.
void WriteBmp24(const qm::TBitmap32& Picture, const std::string& FileName);
// Frames of equal size; pixels with alpha 0 become the transparent colour index.
void WriteAnimatedGif(const std::vector<qm::TBitmap32>& Frames, int DelayCs, const std::string& FileName);
void WriteWav(const std::vector<int16_t>& Samples, int Rate, const std::string& FileName);
void WriteBytes(const std::vector<uint8_t>& Bytes, const std::string& FileName);

// Writes every asset of the scene into Dir (which must exist), under the names scene.ini uses.
void GenerateDemo(const std::string& Dir);

}  // namespace demo
