/*
 * Implements the headless audio device and window host. Players append TAudioCall records to their
 * device's Calls list and share its per-index playing flags, which FinishPlayback clears. The host
 * keeps its bounds and a Screen bitmap sized to the client area, and turns posted input into
 * closures in a queue. ProcessMessages runs that queue in order, and RunLoop alternates it with
 * the idle handler. A close request is itself a queued event: once the form accepts it, the queue
 * is dropped and nothing more is queued.
 */
#include "platform/headless/uHeadless.h"

#include <algorithm>
#include <cstdio>

#include "base/uPaths.h"
#include "sound/uWaveFile.h"

namespace qm {

class THeadlessPlayer : public TSoundPlayer {
 public:
  THeadlessPlayer(THeadlessAudio& Audio, int Index) : FAudio(Audio), FIndex(Index) {}
  // FLoaded turns true only after ReadWaveInfo returns, so a load that leaves by an exception
  // reports no sound and records no call.
  void LoadFromFile(const std::string& FileName) override {
    FLoaded = false;
    ReadWaveInfo(FileName);
    FLoaded = true;
    FAudio.Calls.push_back(MakeCall(TAudioCall::Load, FIndex, FileName));
  }
  bool HasSound() const override { return FLoaded; }
  void SetVolume(int32_t HundredthsDb) override {
    FAudio.Calls.push_back(MakeCall(TAudioCall::Volume, FIndex, {}, false, HundredthsDb));
  }
  // While the shared flag is still set, a second Play records Continue rather than Start; only
  // Stop or FinishPlayback clear it.
  void Play(bool Loop) override {
    const size_t i = static_cast<size_t>(FIndex);
    if (FAudio.FPlaying[i]) {
      FAudio.Calls.push_back(MakeCall(TAudioCall::Continue, FIndex, {}, Loop));
      return;
    }
    FAudio.FPlaying[i] = true;
    FAudio.Calls.push_back(MakeCall(TAudioCall::Start, FIndex, {}, Loop));
  }
  void Stop() override {
    FAudio.FPlaying[static_cast<size_t>(FIndex)] = false;
    FAudio.Calls.push_back(MakeCall(TAudioCall::Stop, FIndex));
  }

 private:
  THeadlessAudio& FAudio;
  int FIndex;
  bool FLoaded = false;
};

std::unique_ptr<TSoundPlayer> THeadlessAudio::CreatePlayer(int Index) {
  // The cap of 8 matches FPlaying's size even if PlayersAvailable is raised; with PlayersAvailable
  // 3, index 3 gets nullptr. Players keep a reference to this device, so it must outlive them.
  if (Index < 0 || Index >= PlayersAvailable || Index >= 8) return nullptr;
  ++PlayersCreated;
  return std::make_unique<THeadlessPlayer>(*this, Index);
}

void THeadlessAudio::PlaySimple(const std::string& FileName, bool Loop) {
  Calls.push_back(MakeCall(FileName.empty() ? TAudioCall::SimpleStop : TAudioCall::SimplePlay, -1, FileName, Loop));
}

bool THeadlessAudio::OpenMusic(const std::string& FileName) {
  // Like the real device: a file without a type has no decoder.
  if (!MusicAvailable || ExtractFileExt(FileName).size() < 2) return false;
  // Opened only to check that the file can be read; a failure records nothing.
  FILE* F = std::fopen(FileName.c_str(), "rb");
  if (!F) return false;
  std::fclose(F);
  Calls.push_back(MakeCall(TAudioCall::MusicOpen, -1, FileName));
  return true;
}

void THeadlessAudio::CloseMusic() { Calls.push_back(MakeCall(TAudioCall::MusicClose, -1)); }

void THeadlessAudio::FinishPlayback(int Player) {
  if (Player >= 0 && Player < 8) FPlaying[static_cast<size_t>(Player)] = false;
}

bool THeadlessAudio::IsPlaying(int Player) const {
  return Player >= 0 && Player < 8 && FPlaying[static_cast<size_t>(Player)];
}

int THeadlessAudio::CountOf(TAudioCall::TKind Kind, int Player) const {
  return static_cast<int>(std::count_if(Calls.begin(), Calls.end(), [&](const TAudioCall& C) {
    // Player -2 counts every call of the kind, while -1 counts only simple-player and music calls.
    return C.Kind == Kind && (Player == -2 || C.Player == Player);
  }));
}

int32_t THeadlessHost::ClientWidth() const {
  // Outside full screen the frame is subtracted and clamped: an outer width of 5 gives a client
  // width of 0.
  return FFullScreen ? FBounds.Width() : std::max(0, FBounds.Width() - FrameW);
}
int32_t THeadlessHost::ClientHeight() const {
  return FFullScreen ? FBounds.Height() : std::max(0, FBounds.Height() - FrameH);
}

void THeadlessHost::SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  // The old client size is read before the change, so FormResize fires only when the client area
  // really changes size.
  const int32_t OldW = ClientWidth(), OldH = ClientHeight();
  FBounds = {Left, Top, Left + std::max(0, Width), Top + std::max(0, Height)};
  if (ClientWidth() != Screen.Width() || ClientHeight() != Screen.Height()) {
    Screen.SetSize(ClientWidth(), ClientHeight());
    Screen.Clear(0);
  }
  if (FForm && (OldW != ClientWidth() || OldH != ClientHeight())) FForm->FormResize();
}

void THeadlessHost::DrawBitmap(const TBitmap32& Bitmap, int32_t X, int32_t Y) {
  ++Draws;
  LastDrawX = X;
  LastDrawY = Y;
  // Clip once, then copy row by row.
  const int32_t X0 = std::max(0, X), Y0 = std::max(0, Y);
  const int32_t X1 = std::min(Screen.Width(), X + Bitmap.Width());
  const int32_t Y1 = std::min(Screen.Height(), Y + Bitmap.Height());
  for (int32_t y = Y0; y < Y1; ++y)
    std::copy(Bitmap.ScanLine(y - Y) + (X0 - X), Bitmap.ScanLine(y - Y) + (X1 - X), Screen.ScanLine(y) + X0);
}

void THeadlessHost::Deliver(std::function<void()> Event) {
  // After the window has closed, posted input is dropped.
  if (!FClosed) FQueue.push_back(std::move(Event));
}

void THeadlessHost::PostMouseMove(int32_t X, int32_t Y) {
  Deliver([this, X, Y] { if (FForm) FForm->FormMouseMove(X, Y); });
}
void THeadlessHost::PostMouseDown() {
  Deliver([this] { if (FForm) FForm->FormMouseDown(); });
}
void THeadlessHost::PostKeyDown() {
  Deliver([this] { if (FForm) FForm->FormKeyDown(); });
}

void THeadlessHost::RequestClose() {
  Deliver([this] {
    // FInClose makes a second close that runs while the form is still answering one, for example
    // through ProcessMessages inside FormCloseQuery, do nothing. A refused close leaves the window
    // open.
    if (FClosed || FInClose || !FForm) return;
    FInClose = true;
    if (FForm->FormCloseQuery()) {
      FForm->FormClose();
      FClosed = true;
      FQueue.clear();
    }
    FInClose = false;
  });
}

void THeadlessHost::ProcessMessages() {
  while (!FQueue.empty() && !FClosed) {
    // Each event is popped before it runs, so events it queues go to the back and still run in
    // this call.
    auto Event = std::move(FQueue.front());
    FQueue.pop_front();
    Event();
  }
}

void THeadlessHost::RunLoop(int Steps) {
  for (int i = 0; i < Steps && !FClosed; ++i) {
    ProcessMessages();
    if (FClosed || !FIdle) break;
    const bool Done = FIdle();
    if (Done && FQueue.empty()) break;
  }
  // Delivers whatever the last idle call queued; with Steps 0, this is all that runs.
  ProcessMessages();
}

}  // namespace qm
