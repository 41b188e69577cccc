#include "recovery/margin_spread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/float_bits.h"
#include "recovery/order_statistics.h"
#include "recovery/recovery_rules.h"

namespace tapirex::recovery {
namespace {

constexpr std::uint32_t kHalfBits = 16;
constexpr std::uint32_t kInfinityBits = 0x7F800000;

// What Quantile(values, share) gives, for values none of which is negative: their bits
// then sort as the values do, so two counting passes (the upper half of the bits, then the
// lower half among those that share the upper half found) find the value without moving
// any. A copy's margins are hundreds of thousands; a selection among them costs far more.
float QuantileOfSizes(std::vector<float>& values, double share) {
  if (values.empty()) return 0.0f;
  const auto k = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::vector<std::uint32_t> counts(std::size_t{1} << kHalfBits, 0);
  std::uint32_t highest = 0;
  for (const float value : values) {
    const auto bits = BitsOf(value);
    highest = std::max(highest, bits);
    ++counts[bits >> kHalfBits];
  }
  if (highest > kInfinityBits) return Quantile(values, share);  // not a number among them
  std::size_t before = 0;
  std::uint32_t upper = 0;
  while (before + counts[upper] <= k) before += counts[upper++];
  std::fill(counts.begin(), counts.end(), 0);
  for (const float value : values) {
    const auto bits = BitsOf(value);
    if (bits >> kHalfBits == upper) ++counts[bits & ((1u << kHalfBits) - 1)];
  }
  std::uint32_t lower = 0;
  while (before + counts[lower] <= k) before += counts[lower++];
  return FloatOfBits(upper << kHalfBits | lower);
}

}  // namespace

float MarginSpread(std::span<const float> margins) {
  std::vector<float> sizes;
  sizes.reserve(margins.size());
  for (const float margin : margins) sizes.push_back(std::abs(margin));
  const float usual = QuantileOfSizes(sizes, 0.5);
  for (float& size : sizes) size = std::abs(size - usual);
  return QuantileOfSizes(sizes, Rules().Verdict.OrdinaryShare);
}

}  // namespace tapirex::recovery
