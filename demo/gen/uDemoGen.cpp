/*
 * Paints, synthesizes and composes each scene asset in turn and writes it into one directory: the
 * landscape and its water mask as PNG, the rest in their own formats.
 */
#include "uDemoGen.h"

#include "gfx/uPng.h"

namespace demo {

void GenerateDemo(const std::string& Dir) {
  // An empty Dir gives bare file names; otherwise a '/' is added only when missing.
  const std::string base = Dir.empty() || Dir.back() == '/' ? Dir : Dir + "/";
  qm::TBitmap32 background, mask, boat;
  PaintLandscape(background, mask);
  qm::SavePng(background, base + "background.png", false);
  qm::SavePng(mask, base + "mask.png", false);
  PaintBoat(boat);
  WriteBmp24(boat, base + "boat.bmp");
  WriteAnimatedGif(PaintGullFrames(), 8, base + "gull.gif");
  WriteWav(SynthLapping(), SampleRate, base + "lapping.wav");
  WriteWav(SynthBirdCall(), SampleRate, base + "birdcall.wav");
  WriteWav(SynthBell(), SampleRate, base + "bell.wav");
  WriteBytes(ComposeMusic(), base + "music.mid");
}

}  // namespace demo
