// Where a close path or a thread's edge gives up on a failure so that closing always
// completes: what was lost is said once, on stderr, instead of vanishing.
#pragma once

namespace qm {

// Call from inside a catch block: prints "quillmere: What: <the exception's message>" as one
// line. Never throws.
void ReportDropped(const char* What) noexcept;

}  // namespace qm
