/*
 * Keeps the close protocol and the message loop for every back end. RequestClose moves Open to
 * Asking and then to Closed, or back to Open when the form refuses. Run pumps messages and keeps
 * calling the idle handler while the windows are seen until it reports done, then sleeps in
 * WaitForMessage.
 */
#include "app/uHostCore.h"

namespace qm {

void THostCore::RequestClose() {
  // A close asked for while the form answers an earlier one is that one.
  if (FState != TCloseState::Open || !FForm) return;
  FState = TCloseState::Asking;
  // While the state is Asking, a nested RequestClose from inside the query returns at once.
  if (!FForm->FormCloseQuery()) {
    FState = TCloseState::Open;
    return;
  }
  FForm->FormClose();
  FState = TCloseState::Closed;
  FormClosed();
}

void THostCore::ProcessMessages() {
  PumpMessages();
  CheckTerminate();
}

bool THostCore::CallIdle() {
  FInIdle = true;
  const bool Done = FIdle();
  FInIdle = false;
  return Done;
}

void THostCore::Run() {
  bool IdleDone = false;
  while (!Closed()) {
    if (PumpMessages()) IdleDone = false;
    CheckTerminate();
    if (Closed()) break;
    const bool WasSeen = FSeen;
    UpdateSeen();
    // Becoming seen again re-arms the idle handler even when no message arrived.
    if (FSeen && !WasSeen) IdleDone = false;
    if (FIdle && !IdleDone && FSeen) {
      IdleDone = CallIdle();
      // Skipping the wait lets the idle handler run again at once for as long as it returns false.
      continue;
    }
    if (WaitForMessage()) IdleDone = false;
  }
  LoopEnded();
}

void THostCore::IdleNow() {
  if (FIdle && !FInIdle && !Closed() && FSeen) CallIdle();
}

void THostCore::SetSeen(bool Seen) {
  if (Seen == FSeen) return;
  FSeen = Seen;
  SeenChanged(Seen);
  if (FForm && !Closed()) FForm->FormVisibleChange(Seen);
  if (OnSeenChange) OnSeenChange(Seen);
}

void THostCore::FramePresented() {
  if (++FFrames == 1 && OnFirstFrame) OnFirstFrame();
}

}  // namespace qm
