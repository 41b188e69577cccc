#include "recovery/margin_spread.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tapirex::recovery {
namespace {

constexpr double kOrdinaryShare = 0.95;

// The value a share `share` of `values` lies at or below; reorders them.
float Quantile(std::vector<float>& values, double share) {
  if (values.empty()) return 0;
  const auto at =
      values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace

float MarginSpread(std::span<const float> margins) {
  std::vector<float> sizes;
  sizes.reserve(margins.size());
  for (const float margin : margins) sizes.push_back(std::abs(margin));
  const float usual = Quantile(sizes, 0.5);
  for (float& size : sizes) size = std::abs(size - usual);
  return Quantile(sizes, kOrdinaryShare);
}

}  // namespace tapirex::recovery
