// Large pages for full-size buffers.
#pragma once
#include <cstddef>

namespace qm {

// Offers the 2 MB-aligned interior of [P, P + Bytes) to the kernel's transparent huge pages.
// Call before anything is written there: a full-screen buffer's first touch then faults once
// per 2 MB instead of once per 4 KB. Does nothing for small buffers or where the system has no
// such pages.
void AdviseLargePages(void* P, size_t Bytes);

}  // namespace qm
