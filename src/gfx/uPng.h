// PNG files for the authoring tool and the deterministic renders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "gfx/uBitmap32.h"

namespace qm {

// Writes 8-bit RGB (or RGBA when WithAlpha), not interlaced. Throws std::runtime_error.
void SavePng(const TBitmap32& Bmp, const std::string& FileName, bool WithAlpha);

// Reads any PNG into 0xAARRGGBB pixels (opaque pictures get alpha 255). The size is checked
// against the picture limits before pixel memory is taken. Throws std::runtime_error.
void LoadPng(const std::string& FileName, TBitmap32& Out);
// The same of a PNG file's bytes already read; Name says in messages where they came from.
void DecodePng(const uint8_t* Data, size_t Size, const std::string& Name, TBitmap32& Out);

}  // namespace qm
