#include "recovery/margin_spread.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recovery/order_statistics.h"
#include "recovery/recovery_rules.h"

namespace tapirex::recovery {
float MarginSpread(std::span<const float> margins) {
  std::vector<float> sizes;
  sizes.reserve(margins.size());
  for (const float margin : margins) sizes.push_back(std::abs(margin));
  const float usual = Quantile(sizes, 0.5);
  for (float& size : sizes) size = std::abs(size - usual);
  return Quantile(sizes, Rules().Verdict.OrdinaryShare);
}

}  // namespace tapirex::recovery
