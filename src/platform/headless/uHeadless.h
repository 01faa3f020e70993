// Headless back end for tests and tools: a window that only records what it was asked to
// do and replays queued input, and an audio device that records every call. Provides the
// TFormHost and TAudioDevice of uPlatform.h; no real window, sound or display is touched.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/uPlatform.h"

namespace qm {

// One recorded audio call.
struct TAudioCall {
  enum TKind { Load, Volume, Start, Continue, Stop, SimplePlay, SimpleStop, MusicOpen, MusicClose };
  TKind Kind;
  int Player = -1;  // -1 for the simple player and music
  std::string File;
  bool Loop = false;
  int32_t Value = 0;  // volume in hundredths of a decibel
};

inline TAudioCall MakeCall(TAudioCall::TKind Kind, int Player, std::string File = {}, bool Loop = false,
                           int32_t Value = 0) {
  TAudioCall C{Kind, Player, std::move(File), Loop, Value};
  return C;
}

class THeadlessAudio : public TAudioDevice {
 public:
  // Players with an index >= PlayersAvailable cannot be set up (fallback tests).
  int PlayersAvailable = 8;
  // OpenMusic succeeds only for existing files when true.
  bool MusicAvailable = true;

  std::unique_ptr<TSoundPlayer> CreatePlayer(int Index) override;
  void PlaySimple(const std::string& FileName, bool Loop) override;
  bool OpenMusic(const std::string& FileName) override;
  void CloseMusic() override;

  // A sound started once ends (the device's own time is not modelled).
  void FinishPlayback(int Player);
  bool IsPlaying(int Player) const;
  int CountOf(TAudioCall::TKind Kind, int Player = -2) const;

  std::vector<TAudioCall> Calls;
  int PlayersCreated = 0;

 private:
  friend class THeadlessPlayer;
  std::vector<bool> FPlaying = std::vector<bool>(8, false);
};

// A window without a screen. Input is queued and delivered by ProcessMessages or
// RunLoop, as a real message loop would.
class THeadlessHost : public TFormHost {
 public:
  THeadlessHost(int32_t ScreenW, int32_t ScreenH) : FScreenW(ScreenW), FScreenH(ScreenH) {}

  void Attach(TFormEvents* Form) { FForm = Form; }

  int32_t ClientWidth() const override;
  int32_t ClientHeight() const override;
  int32_t ScreenWidth() const override { return FScreenW; }
  int32_t ScreenHeight() const override { return FScreenH; }
  TRect WorkArea() const override { return Work.Width() > 0 ? Work : TRect{0, 0, FScreenW, FScreenH}; }
  void GetFrameSize(int32_t& Width, int32_t& Height) const override {
    Width = FrameW;
    Height = FrameH;
  }
  void SetFullScreenStyle(bool FullScreen) override { FFullScreen = FullScreen; }
  void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) override;
  void SetCaption(const std::string& Caption) override { FCaption = Caption; }
  void ShowCursor(bool Show) override { FCursorVisible = Show; }
  void SetTopmost(bool Topmost) override { FTopmost = Topmost; }
  void SetSceneFit(bool Stretch, bool Proportional) override {
    FFitKnown = true;
    FFitStretch = Stretch;
    FFitProportional = Proportional;
  }
  void DrawBitmap(const TBitmap32& Bitmap, int32_t X, int32_t Y) override;
  void SetIdleHandler(std::function<bool()> Handler) override { FIdle = std::move(Handler); }
  void ProcessMessages() override;
  void RequestClose() override;
  void ShowMessage(const std::string& Text) override { Messages.push_back(Text); }

  // Queues input as the window system would deliver it.
  void PostMouseMove(int32_t X, int32_t Y);
  void PostMouseDown();
  void PostKeyDown();
  // The frame's close command.
  void PostClose() { RequestClose(); }
  // Delivers messages and runs idle steps until the window closed or Steps idle calls
  // were made; a "done" answer with no message waiting ends the run early.
  void RunLoop(int Steps);

  bool Closed() const { return FClosed; }
  bool HasIdleHandler() const { return static_cast<bool>(FIdle); }

  // The frame width and caption height around the client area (outer bounds minus these).
  static constexpr int32_t FrameW = 8, FrameH = 30;

  bool FFullScreen = false;
  bool FTopmost = false;
  bool FCursorVisible = true;
  bool FFitKnown = false, FFitStretch = false, FFitProportional = false;
  std::string FCaption;
  TRect FBounds;
  // The usable part of the screen; empty: all of it.
  TRect Work;
  // The client area as last drawn: black until something is drawn.
  TBitmap32 Screen;
  int Draws = 0;
  int32_t LastDrawX = 0, LastDrawY = 0;
  std::vector<std::string> Messages;

 private:
  void Deliver(std::function<void()> Event);
  int32_t FScreenW, FScreenH;
  TFormEvents* FForm = nullptr;
  std::function<bool()> FIdle;
  std::deque<std::function<void()>> FQueue;
  bool FClosed = false;
  bool FInClose = false;
};

}  // namespace qm
