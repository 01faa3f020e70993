// GIF pictures: a decoder (on giflib) that keeps every frame as colour indices together
// with its graphic control settings, so that callers can edit transparency and disposal
// before playing, and a player that composites the frames into a 32-bit bitmap by the clock.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"

namespace qm {

struct TGifColor {
  uint8_t R = 0, G = 0, B = 0;
};
using TGifColorMap = std::vector<TGifColor>;

// Index of the first entry whose colour in Windows layout (0x00BBGGRR) equals Color;
// -1 when none does (also for an empty map).
int32_t FindColorIndex(const TGifColorMap& ColorMap, uint32_t Color);

// Graphic control extension of one frame, held as its fields so they can be edited.
struct TGifControl {
  bool Present = false;           // the frame has a graphic control extension
  uint8_t Disposal = 0;           // 0 unspecified, 1 keep, 2 restore background, 3 restore previous
  bool TransparentFlag = false;
  uint8_t TransparentIndex = 0;
  uint16_t DelayCs = 0;           // hundredths of a second
};

// A frame's colour indices, written once by the decoder and read only after: copies of an
// image share them, so objects playing one file hold its frames once whatever settings
// (transparency, disposal) each copy is given.
class TGifIndices {
 public:
  // Fresh storage of Count indices (zeros) for the decoder to fill; a copy made before
  // keeps the old ones.
  uint8_t* Reset(size_t Count);
  const uint8_t* data() const { return FBytes ? FBytes->data() : nullptr; }
  size_t size() const { return FBytes ? FBytes->size() : 0; }
  uint8_t operator[](size_t I) const { return (*FBytes)[I]; }

 private:
  std::shared_ptr<std::vector<uint8_t>> FBytes;
};

struct TGifFrame {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  TGifIndices Indices;            // Width x Height, rows top to bottom, de-interlaced
  bool HasLocalMap = false;
  TGifColorMap LocalMap;
  // Index -> 0x00RRGGBB from the local or global map (black past its end). Frames are
  // painted without alpha, so a pixel of the player's key colour reads as that key.
  std::array<uint32_t, 256> Colors{};
  TGifControl Control;
};

// Bounds on what a file may make us hold, checked before anything is allocated.
constexpr size_t MaxGifFrames = 16384;
constexpr uint64_t MaxGifIndexBytes = uint64_t(1) << 28;

class TGifImage {
 public:
  // Decodes a whole GIF held in memory, replacing the content. Throws std::runtime_error
  // on malformed input, a screen of size 0, sizes beyond the picture limits or no frame.
  void LoadFromMemory(const uint8_t* Data, size_t Size);
  void LoadFromFile(const std::string& FileName);
  void Clear();
  bool Empty() const { return Frames.empty(); }

  // Colour of the pixel (X, Y) of frame Index as a Windows colour (0x00BBGGRR);
  // -1 (all bits) outside the frame.
  uint32_t FramePixelColor(size_t Index, int32_t X, int32_t Y) const;

  int32_t Width = 0, Height = 0;  // logical screen
  TGifColorMap GlobalMap;
  int32_t BackgroundIndex = 0;
  bool HasLoopCount = false;
  int32_t LoopCount = 0;          // 0: without end
  int32_t AnimationSpeed = 100;   // percent of the file's own timing, 0 .. 1000
  std::vector<TGifFrame> Frames;
};

// Paints frame Index into Target at its place on the logical screen, clipped to Target,
// as 0x00RRGGBB words.
// With UseTransparency the frame's transparent index leaves the pixel untouched.
void PaintGifFrame(const TGifImage& Gif, size_t Index, TBitmap32& Target, bool UseTransparency);

// A still picture from a GIF file: its first frame over the screen's background colour
// (black without a global map), every pixel opaque. Throws like TGifImage::LoadFromMemory.
void DecodeGifFirstFrame(const uint8_t* Data, size_t Size, TBitmap32& Out);

// Plays a decoded GIF into a bitmap. Start paints the first frame; Advance paints each
// later frame once its delay, scaled by the image's AnimationSpeed, has passed. Disposal
// "restore background" and each new loop bring back what Target held at Start.
// The image and the target must outlive the playing; neither is owned.
class TGifPlayer {
 public:
  void Start(const TGifImage& Gif, TBitmap32& Target, uint32_t Now);
  void Stop();
  bool Playing() const { return FGif != nullptr; }
  // Paints what is due by Now; allocates nothing.
  void Advance(uint32_t Now);
  // Milliseconds from Now until Advance has something to paint; UINT32_MAX when nothing
  // will come (stopped, finished, or speed 0).
  uint32_t MsUntilNextFrame(uint32_t Now) const;
  size_t FrameIndex() const { return FFrame; }
  int32_t LoopsDone() const { return FLoopsDone; }

 private:
  void DisposeCurrent();
  void PaintCurrent();
  uint32_t ScaledDelay() const;

  const TGifImage* FGif = nullptr;
  TBitmap32* FTarget = nullptr;
  std::vector<uint32_t> FBackground;  // Target's pixels at Start
  std::vector<uint32_t> FPrevious;    // area under the current frame, for disposal 3
  size_t FFrame = 0;
  uint32_t FFrameStart = 0;
  int32_t FLoopsDone = 0;
  bool FFinished = false;
};

}  // namespace qm
