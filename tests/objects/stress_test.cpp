// Many objects started, drawn and stopped over and over while their workers step, reset
// and paint. Run under ThreadSanitizer for the real check; QM_STRESS_SECONDS sets the length.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "object_helpers.h"
#include "picture_fixtures.h"

using namespace qm;
using namespace qmtest;

namespace {

double StressSeconds() {
  const char* env = std::getenv("QM_STRESS_SECONDS");
  const double s = env ? std::atof(env) : 3.0;
  return s > 0 ? s : 3.0;
}

struct TTally {
  long Draws = 0;
  long Violations = 0;
};

// What the engine does with one object in a frame, under the object's lock.
void DrawLikeTheEngine(TAnimObject& Obj, std::vector<uint32_t>& Scratch, TTally& T) {
  auto* o = dynamic_cast<TAnimImgObject*>(&Obj);
  std::lock_guard<std::mutex> lock(Obj.Lock());
  if (o->FPicture.Width() != o->FPicWidth || o->FPicture.Height() != o->FPicHeight ||
      o->FMirrorBuffer.Width() != o->FPicWidth || o->FMirrorBuffer.Height() != o->FPicHeight)
    ++T.Violations;
  if (!o->FVisible || o->FPicture.Empty()) return;
  const int32_t left = o->GetDrawLeft(), top = o->GetDrawTop();
  const TBitmap32* src = &o->FPicture;
  if (o->FMirrored) {
    o->FMirrorBuffer.Assign(o->FPicture);
    o->FMirrorBuffer.FlipHorz();
    src = &o->FMirrorBuffer;
  }
  for (int32_t y = 0; y < src->Height(); ++y) {
    const uint32_t* row = src->ScanLine(y);
    Scratch.assign(row, row + src->Width());
  }
  if (left == INT32_MIN || top == INT32_MIN) ++T.Violations;
  ++T.Draws;
}

}  // namespace

TEST(ObjectStress, StartDrawAndStopManyObjects) {
  TScratchDir dir("objstress");
  std::vector<TFixtureFrame> frames;
  for (uint8_t k = 0; k < 4; ++k) {
    TFixtureFrame f;
    f.Left = k * 2, f.Width = 8, f.Height = 16, f.DelayCs = 2, f.Disposal = k % 4;
    f.TransparentIndex = 0;
    f.Indices.assign(8 * 16, uint8_t(k % 3 + 1));
    frames.push_back(f);
  }
  const std::string gif = dir.Write("a.gif", MakeGif(16, 16, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, frames, 0));
  std::vector<uint32_t> px(16 * 16);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 977);
  const std::string bmp = dir.Write("a.bmp", MakeBmp(16, 16, 24, px));

  std::string text;
  for (int i = 0; i < 64; ++i) {
    std::string lines = std::string("ObjType=") + (i % 2 ? "GIF" : "IMG") + "\nFilename=" + (i % 2 ? gif : bmp) +
                        "\nMotion=" + std::to_string(i % 10) + "\nMotionSpeed=" + std::to_string(10 + i) +
                        "\nDirFlip=1\nInitialDir=" + std::to_string(i % 9);
    if (i % 3 == 0) lines += "\nDisplayDurationType=1\nDisplayDurationSec=1\nRedisplay=1\nResetPos=1";
    if (i % 7 == 0) lines += "\nDisplaySec=1";
    text += Section(lines, i);
  }

  TTally tally;
  std::vector<uint32_t> scratch;
  scratch.reserve(64);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::duration<double>(StressSeconds());
  // On a busy machine the first pictures may not be shown before the stress time is up: it goes
  // on until one has been drawn, within a bound, so that the count below means something.
  const auto drawBound = start + std::chrono::seconds(60);
  auto going = [&] {
    const auto now = std::chrono::steady_clock::now();
    return now < deadline || (tally.Draws == 0 && now < drawBound);
  };
  int rounds = 0;
  while (rounds == 0 || going()) {
    TAnimObjects list;
    list.LoadFromIni(text);
    ASSERT_EQ(list.Count(), 64);
    for (int restart = 0; restart < 4 && going(); ++restart) {
      for (int32_t i = 0; i < list.Count(); ++i) {
        TAnimObject* o = list.Items(i);
        if (restart > 0 && (i + restart) % 3 != 0) continue;  // restart a third each time
        o->FSceneWidth = 320, o->FSceneHeight = 240, o->FFrameRect = {0, 0, 640, 480};
        o->StartObject();
      }
      // About 1.2 s of frames, so the one-second display cycles reset pictures meanwhile.
      for (int frame = 0; frame < 40 && going(); ++frame) {
        for (int32_t i = 0; i < list.Count(); ++i) DrawLikeTheEngine(*list.Items(i), scratch, tally);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      for (int32_t i = restart % 2; i < list.Count(); i += 2) list.Items(i)->StopObject();
    }
    ++rounds;
    // The list is freed with half of its objects still running.
  }
  EXPECT_EQ(tally.Violations, 0);
  EXPECT_GT(tally.Draws, 0);
  EXPECT_GE(rounds, 1);
}
