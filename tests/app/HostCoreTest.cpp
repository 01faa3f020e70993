#include "app/uHostCore.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// A host whose "messages" are steps the test queues: each runs when the loop pumps or waits.
class TScriptedHost : public THostCore {
 public:
  std::deque<std::function<void()>> Messages;
  std::vector<bool> Seens;  // what UpdateSeen answers, one a call; the last one stays
  std::vector<std::string> Log;
  int Waits = 0;

  using THostCore::FramePresented;
  using THostCore::IdleNow;
  using THostCore::SetSeen;

  int32_t ClientWidth() const override { return 0; }
  int32_t ClientHeight() const override { return 0; }
  int32_t ScreenWidth() const override { return 0; }
  int32_t ScreenHeight() const override { return 0; }
  void SetFullScreenStyle(bool) override {}
  void SetBounds(int32_t, int32_t, int32_t, int32_t) override {}
  void SetCaption(const std::string&) override {}
  void ShowCursor(bool) override {}
  void SetTopmost(bool) override {}
  void DrawBitmap(const TBitmap32&, int32_t, int32_t) override {}
  void ShowMessage(const std::string&) override {}

 protected:
  bool PumpMessages() override {
    bool Any = false;
    while (!Closed() && !Messages.empty()) {
      auto Message = std::move(Messages.front());
      Messages.pop_front();
      Message();
      Any = true;
    }
    return Any;
  }
  void UpdateSeen() override {
    if (Seens.empty()) return;
    const bool Seen = Seens.front();
    if (Seens.size() > 1) Seens.erase(Seens.begin());
    SetSeen(Seen);
  }
  bool WaitForMessage() override {
    // A loop that went on waiting for ever would hang the test: it has gone wrong.
    if (++Waits > 100) {
      ADD_FAILURE() << "the loop never ended";
      RequestClose();
      return false;
    }
    return PumpMessages();
  }
  void SeenChanged(bool Seen) override { Log.push_back(Seen ? "whole next" : "hidden"); }
  void FormClosed() override { Log.push_back("closed"); }
  void LoopEnded() override { Log.push_back("loop ended"); }
};

class TRecordingForm : public TFormEvents {
 public:
  explicit TRecordingForm(TScriptedHost& Host) : FHost(Host) {}
  bool AllowClose = true;
  // Something the close query does, as the real one dispatches messages.
  std::function<void()> DuringQuery;
  void FormResize() override {}
  void FormMouseMove(int32_t, int32_t) override {}
  void FormMouseDown() override {}
  void FormKeyDown() override {}
  bool FormCloseQuery() override {
    FHost.Log.push_back("query");
    if (DuringQuery) DuringQuery();
    return AllowClose;
  }
  void FormClose() override { FHost.Log.push_back("form close"); }
  void FormVisibleChange(bool Visible) override { FHost.Log.push_back(Visible ? "visible" : "invisible"); }

 private:
  TScriptedHost& FHost;
};

using TLog = std::vector<std::string>;

TEST(HostCore, AClosePassesTheFormsQueryOnceAndTheFormHearsNothingAfter) {
  TScriptedHost Host;
  TRecordingForm Form(Host);
  Host.RequestClose();  // no form yet: nothing to ask
  EXPECT_TRUE(Host.Log.empty());
  Host.Attach(&Form);

  Form.AllowClose = false;
  Host.RequestClose();
  EXPECT_FALSE(Host.Closed());

  // A close asked for while the query runs is the same close.
  Form.AllowClose = true;
  Form.DuringQuery = [&] { Host.RequestClose(); };
  Host.RequestClose();
  EXPECT_TRUE(Host.Closed());
  Host.RequestClose();
  EXPECT_EQ(Host.Log, (TLog{"query", "query", "form close", "closed"}));
}

TEST(HostCore, TheLoopIdlesOnlyWhileSeenAndWaitsOnceTheIdleHandlerIsDone) {
  TScriptedHost Host;
  TRecordingForm Form(Host);
  Host.Attach(&Form);
  std::vector<bool> SeenAtIdle;
  int Idles = 0;
  // Two frames, then done; a message makes it go on; hidden, it is not called at all.
  Host.SetIdleHandler([&] {
    ++Idles;
    if (Idles == 2) Host.Messages.push_back([&] { Host.Log.push_back("message"); });
    if (Idles == 4) Host.Messages.push_back([&] { Host.RequestClose(); });
    return Idles == 2 || Idles == 4;
  });
  Host.Seens = {true, true, false, false, true};
  Host.Run();
  EXPECT_EQ(Idles, 4);
  EXPECT_EQ(Host.Log, (TLog{"message", "hidden", "invisible", "whole next", "visible", "query", "form close", "closed",
                            "loop ended"}));
}

TEST(HostCore, TheFirstFrameIsToldOnceAndIdleNowNeverNestsNorRunsHiddenOrClosed) {
  TScriptedHost Host;
  TRecordingForm Form(Host);
  Host.Attach(&Form);
  int First = 0;
  Host.OnFirstFrame = [&] { ++First; };
  Host.FramePresented();
  Host.FramePresented();
  EXPECT_EQ(First, 1);
  EXPECT_EQ(Host.FramesPresented(), 2);

  int Calls = 0;
  Host.SetIdleHandler([&] {
    ++Calls;
    Host.IdleNow();  // from inside the handler (a timer during the frame): not again
    return false;
  });
  Host.IdleNow();
  EXPECT_EQ(Calls, 1);
  Host.SetSeen(false);
  Host.IdleNow();
  EXPECT_EQ(Calls, 1);
  Host.SetSeen(true);
  Host.RequestClose();
  Host.IdleNow();
  EXPECT_EQ(Calls, 1);
  // Closed, the form is told of nothing more.
  Host.SetSeen(false);
  EXPECT_EQ(Host.Log, (TLog{"hidden", "invisible", "whole next", "visible", "query", "form close", "closed", "hidden"}));
}

}  // namespace
}  // namespace qm::test
