// Feeds arbitrary bytes to the GIF reader, then plays what it decoded through a full
// round of frames with every disposal, as a GIF object would.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "gfx/uGif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qm::TGifImage gif;
  try {
    gif.LoadFromMemory(Data, Size);
  } catch (const std::exception&) {
    return 0;
  }
  if (gif.Frames.empty()) __builtin_trap();
  for (qm::TGifFrame& f : gif.Frames) (void)qm::FindColorIndex(gif.GlobalMap, f.Colors[0]);
  (void)gif.FramePixelColor(0, 0, gif.Frames[0].Height - 1);
  qm::TBitmap32 target(gif.Width, gif.Height);
  target.Clear(0x00112233);
  qm::TGifPlayer player;
  gif.AnimationSpeed = 1000;
  player.Start(gif, target, 0);
  uint32_t now = 0;
  for (size_t i = 0; i < gif.Frames.size() * 2 + 2 && i < 64; ++i) player.Advance(now += 700);
  return 0;
}
