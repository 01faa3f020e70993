// Numeric helpers shared by every subsystem.
#pragma once
#include <cstdint>

namespace qm {

// Nearest integer, halves to the even neighbour (12.5 -> 12, 13.5 -> 14).
// Values outside the 64-bit range saturate instead of overflowing.
int64_t Round(double Value);

// Round() narrowed to 32 bits with saturation, for pixel coordinates and sizes.
int32_t Round32(double Value);

// Cosine of an angle in degrees, double precision.
double CosDeg(double Degrees);

// Integer helpers that never overflow: results wrap modulo 2^32 as the tick counter does.
inline uint32_t TickDiff(uint32_t Now, uint32_t Before) { return Now - Before; }
inline int32_t WrapAdd32(int32_t A, int32_t B) {
  return static_cast<int32_t>(static_cast<uint32_t>(A) + static_cast<uint32_t>(B));
}
inline int32_t WrapSub32(int32_t A, int32_t B) {
  return static_cast<int32_t>(static_cast<uint32_t>(A) - static_cast<uint32_t>(B));
}
inline int32_t WrapMul32(int32_t A, int32_t B) {
  return static_cast<int32_t>(static_cast<uint32_t>(A) * static_cast<uint32_t>(B));
}

template <typename T>
inline T Clamp(T V, T Lo, T Hi) { return V < Lo ? Lo : (V > Hi ? Hi : V); }

}  // namespace qm
