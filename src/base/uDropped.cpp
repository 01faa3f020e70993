/*
 * Writes one stderr line naming what was given up, with the exception's message when one is being
 * handled.
 */
#include "base/uDropped.h"

#include <cstdio>
#include <exception>

namespace qm {

void ReportDropped(const char* What) noexcept {
  const std::exception_ptr current = std::current_exception();
  // Outside a catch block there is no exception to read, so only the failure is said.
  if (!current) {
    std::fprintf(stderr, "quillmere: %s failed\n", What);
    return;
  }
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmere: %s: %s\n", What, e.what());
  } catch (...) {
    std::fprintf(stderr, "quillmere: %s failed (not a known error)\n", What);
  }
}

}  // namespace qm
