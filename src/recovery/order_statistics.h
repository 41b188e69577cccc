#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tapirex::recovery {

// The middle value of `values` (the upper one of an even count); reorders them. Not empty.
template <typename T>
T Median(std::vector<T>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The value a share `share` of `values` lies at or below; reorders them. 0 when empty.
template <typename T>
T Quantile(std::vector<T>& values, double share) {
  if (values.empty()) return T{};
  const auto at =
      values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace tapirex::recovery
