#include "base/uStageLog.h"

#include <atomic>

namespace qm {

namespace {

// Stages may be passed from a helper thread too.
std::atomic<TStageSink> Sink{nullptr};

}  // namespace

void SetStageSink(TStageSink NewSink) { Sink.store(NewSink, std::memory_order_release); }

void StageMark(const char* Stage) {
  if (const TStageSink S = Sink.load(std::memory_order_acquire)) S(Stage);
}

}  // namespace qm
