// The rules the saver window follows on every platform, written once: the close protocol
// (the form's query decides, once, and nothing reaches the form after it closed), the loop
// that calls the idle handler only while somebody can see the window and otherwise sleeps
// until a message comes, and the count of frames presented. A back end's host derives from
// it and gives it the few hooks that touch the operating system.
#pragma once
#include <functional>

#include "platform/uPlatform.h"

namespace qm {

class THostCore : public TFormHost {
 public:
  void Attach(TFormEvents* Form) { FForm = Form; }
  void SetIdleHandler(std::function<bool()> Handler) override { FIdle = std::move(Handler); }
  // Asks the form whether it may close, and closes it when it says so.
  void RequestClose() override;
  void ProcessMessages() override;
  // Runs the message loop until the form has closed.
  void Run();
  bool Closed() const { return FState == TCloseState::Closed; }
  // Whether the loop counts the windows as seen: only then does it call the idle handler.
  bool Seen() const { return FSeen; }
  int FramesPresented() const { return FFrames; }

  // Called once, when the first frame has been presented.
  std::function<void()> OnFirstFrame;
  // Called when the windows become hidden from everybody or seen again.
  std::function<void(bool Seen)> OnSeenChange;

 protected:
  // The form, while it takes events: none before it is attached or after it closed.
  TFormEvents* Form() const { return FState == TCloseState::Closed ? nullptr : FForm; }
  void SetSeen(bool Seen);
  void FramePresented();
  // Calls the idle handler once, where a loop of the system's own keeps Run from it.
  void IdleNow();

  // Dispatches every waiting message; true when there was any.
  virtual bool PumpMessages() = 0;
  // Ends the saver when something outside asks (a signal, the display going away).
  virtual void CheckTerminate() {}
  // Looks again whether anybody can see the windows, and says so (SetSeen).
  virtual void UpdateSeen() = 0;
  // Sleeps until a message arrives, or a while to look again; true when it dispatched one.
  virtual bool WaitForMessage() = 0;
  // The windows have become seen or hidden: every one is sent the next frame whole.
  virtual void SeenChanged(bool Seen) = 0;
  // The form has closed.
  virtual void FormClosed() {}
  // Run's loop has ended.
  virtual void LoopEnded() {}

 private:
  enum class TCloseState { Open, Asking, Closed };
  bool CallIdle();

  TFormEvents* FForm = nullptr;
  std::function<bool()> FIdle;
  TCloseState FState = TCloseState::Open;
  bool FInIdle = false;
  bool FSeen = true;
  int FFrames = 0;
};

}  // namespace qm
