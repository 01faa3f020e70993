// Fuzz helpers: the readers under test take file names, so each input goes to a private
// scratch file first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qmfuzz {

// A folder of this process, made on first use and reused for every input.
const std::string& ScratchDir();
// Writes Data to ScratchDir()/Name and returns the path.
std::string WriteScratch(const char* Name, const uint8_t* Data, size_t Size);

}  // namespace qmfuzz
