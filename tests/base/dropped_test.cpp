// What a close path gives up is said on stderr, one line naming what was lost and why.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "base/uDropped.h"

namespace {

TEST(Dropped, SaysWhatWasLostAndWhyInOneLine) {
  struct TCase {
    const char* Name;
    std::function<void()> Fail;
    std::string Line;
  } cases[] = {
      {"an error with a message", [] { throw std::runtime_error("the device is gone"); },
       "quillmere: stopping the sounds: the device is gone\n"},
      {"something that is no error", [] { throw 42; }, "quillmere: stopping the sounds failed (not a known error)\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::internal::CaptureStderr();
    try {
      c.Fail();
    } catch (...) {
      qm::ReportDropped("stopping the sounds");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Line);
  }
}

}  // namespace
