#include "recovery/margin_spread.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recovery/order_statistics.h"

namespace tapirex::recovery {
namespace {

constexpr double kOrdinaryShare = 0.95;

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
