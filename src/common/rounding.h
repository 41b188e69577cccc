#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tapirex::common {

// Every float-to-integer conversion of the program rounds to nearest, ties to even
// (100.5 gives 100, 101.5 gives 102). Values beyond the int32 range saturate instead of
// being undefined, and NaN gives 0, so hostile selections cannot cause undefined behaviour.
inline std::int32_t RoundToInt32(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::nearbyint(value);
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

// The same rounding into a 64-bit index, for sums that may leave the int32 range.
inline std::int64_t RoundToInt64(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::nearbyint(value);
  constexpr double kLimit = 9.0e18;
  if (rounded >= kLimit) return static_cast<std::int64_t>(kLimit);
  if (rounded <= -kLimit) return -static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(rounded);
}

}  // namespace tapirex::common
