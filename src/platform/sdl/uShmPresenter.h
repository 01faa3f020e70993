// Frames through an image shared with the X server (MIT-SHM): the server reads each frame
// from where it lies, and the host lends the image to whoever composes the frames, so that
// a frame composed in it reaches the window with no copy at all. Only the changed parts of a
// frame go to the server. Usable on an X11 window of the saver's own, without a renderer.
#pragma once
#include <memory>
#include <vector>

#include "platform/sdl/uSdlPresenter.h"

struct _XGC;

namespace qm {

class TShmImage;

class TShmPresenter : public TSdlPresenter {
 public:
  TShmPresenter(TSaverWindow& Saver, TPresentSink& Sink) : FSaver(Saver), FSink(Sink) {}
  // Lets the server go of every image made (the display must still be open); a bitmap still
  // holding one keeps its memory.
  ~TShmPresenter() override;
  TShmPresenter(const TShmPresenter&) = delete;
  TShmPresenter& operator=(const TShmPresenter&) = delete;

  bool Usable() override;
  TPresented Draw(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* Parts, size_t Count) override;
  // Sends the last frame again whole, black around it.
  void Repaint() override;
  void SendWholeNext() override { FSendWhole = true; }

  // The image of Width x Height, made when the one held has another size; null when none
  // can be made (the path is then unusable).
  std::shared_ptr<TPixelStore> FrameMemory(int32_t Width, int32_t Height);
  // Whether frames go to the server from a shared image now.
  bool InUse() const { return FImage != nullptr && FState != TState::Off; }
  // Shows the window's W x H black at once, before the first frame is made, so that the
  // server spends that time on its first touch of the screen's and the image's memory; from
  // SendFirstFrameFrom pixels on, that frame then goes through the connection instead.
  // The image (FrameMemory) must be made at the window's size first.
  void ShowBlack(int32_t W, int32_t H);
  void SetSendFirstFrameFrom(int64_t Pixels) { FSendFirstFrameFrom = Pixels; }
  static constexpr int64_t SendFirstFrameFrom = 5000000;

 private:
  enum class TState { Untried, Ready, Off };
  bool ImageFor(int32_t Width, int32_t Height);
  void FillAround(const TRect& Frame);

  TSaverWindow& FSaver;
  TPresentSink& FSink;
  TState FState = TState::Untried;
  std::shared_ptr<TShmImage> FImage;
  std::vector<std::weak_ptr<TShmImage>> FMade;  // every image made, detached at the end
  _XGC* FGc = nullptr;
  Display* FDisplay = nullptr;
  unsigned long FXWindow = 0;
  // What the window shows: the image's frame (and black around it) drawn at (FX, FY) of a
  // window of FWinW x FWinH; FBits is the bitmap it last received (the image's own when lent).
  bool FShown = false;
  const uint32_t* FBits = nullptr;
  int32_t FX = 0, FY = 0, FWinW = 0, FWinH = 0;
  bool FSendWhole = true;
  int64_t FSendFirstFrameFrom = SendFirstFrameFrom;
  bool FSendNextWhole = false;  // the next whole frame goes through the connection
  std::vector<TRect> FCover;
};

}  // namespace qm
