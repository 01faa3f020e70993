// Fresh memory for full-size buffers.
#pragma once
#include <cstddef>

namespace qm {

// For a fresh buffer [P, P + Bytes) that is about to be written whole: offers its 2 MB-aligned
// interior to the kernel's transparent huge pages and maps all its pages in one call. Its first
// writes then take no page faults; where a fault is dear (a virtual machine's, a dozen
// microseconds each) that was much of a full-screen start. Does nothing for small buffers or
// where the system has neither.
void MapFreshBuffer(void* P, size_t Bytes);

}  // namespace qm
