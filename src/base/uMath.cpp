#include "base/uMath.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <numbers>

namespace qm {

int64_t Round(double Value) {
  if (std::isnan(Value)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  constexpr double Limit = 9223372036854775808.0;
  if (Value >= Limit) return std::numeric_limits<int64_t>::max();
  if (Value < -Limit) return std::numeric_limits<int64_t>::min();
  // nearbyint honours the current rounding mode, which is round-half-even by default;
  // std::rint would do the same, std::round would not (it rounds halves away from zero).
  double r = std::nearbyint(Value);
  if (r >= Limit) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(r);
}

int32_t Round32(double Value) {
  int64_t r = Round(Value);
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

double CosDeg(double Degrees) { return std::cos(Degrees * std::numbers::pi / 180.0); }

}  // namespace qm
