#include "base/uLoadPoll.h"

#include <chrono>
#include <limits>
#include <utility>

namespace qm {

namespace {

thread_local TLoadPoll* CurrentPoll = nullptr;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TLoadPoll::TLoadPoll(std::function<bool()> Ask, uint32_t IntervalMs)
    : FAsk(std::move(Ask)),
      FIntervalNs(int64_t(IntervalMs) * 1000000),
      FLastAskNs(std::numeric_limits<int64_t>::min()),
      FOuter(CurrentPoll) {
  CurrentPoll = this;
}

TLoadPoll::~TLoadPoll() { CurrentPoll = FOuter; }

bool LoadGoesOn() {
  TLoadPoll* Poll = CurrentPoll;
  if (!Poll) return true;
  if (Poll->FStopped) return false;
  const int64_t Now = NowNs();
  // The first point asks at once; min() stands for "never asked".
  if (Poll->FLastAskNs != std::numeric_limits<int64_t>::min() && Now - Poll->FLastAskNs < Poll->FIntervalNs)
    return true;
  Poll->FLastAskNs = Now;
  // The question may itself serve input that reaches a poll point: nobody asks meanwhile.
  struct TAsking {
    TLoadPoll* Poll;
    ~TAsking() { CurrentPoll = Poll; }
  } Asking{Poll};
  CurrentPoll = nullptr;
  const bool GoOn = !Poll->FAsk || Poll->FAsk();
  if (!GoOn) Poll->FStopped = true;
  return GoOn;
}

}  // namespace qm
