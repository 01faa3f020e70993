// Loading a scene can spend seconds in one step: a large picture decoded, the scene fitted to
// the screen. The loops of such steps stop now and then to ask whether to go on, so that a key
// pressed meanwhile ends the saver at once rather than after the step. The program says how to
// ask, for the thread that loads and for as long as it loads; anywhere else (other threads,
// the tools, frames) nobody asks and a poll point costs one thread-local load.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace qm {

// Thrown from a poll point when the answer was to stop: the loading was given up, not failed.
class ELoadCancelled : public std::runtime_error {
 public:
  ELoadCancelled() : std::runtime_error("loading given up") {}
};

// While it lives, poll points on this thread ask Ask (true: go on), the first at once, then at
// most every IntervalMs. Nested polls restore the outer one.
class TLoadPoll {
 public:
  explicit TLoadPoll(std::function<bool()> Ask, uint32_t IntervalMs = 20);
  ~TLoadPoll();
  TLoadPoll(const TLoadPoll&) = delete;
  TLoadPoll& operator=(const TLoadPoll&) = delete;

 private:
  friend bool LoadGoesOn();
  std::function<bool()> FAsk;
  int64_t FIntervalNs;
  int64_t FLastAskNs;
  bool FStopped = false;
  TLoadPoll* FOuter;
};

// A poll point for loops that cannot throw (between a C library's calls): false once the
// answer was to stop, and from then on for as long as the poll lives.
bool LoadGoesOn();

// A poll point: throws ELoadCancelled once the answer was to stop.
inline void LoadPollPoint() {
  if (!LoadGoesOn()) throw ELoadCancelled();
}

}  // namespace qm
