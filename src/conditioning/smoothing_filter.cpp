#include "conditioning/smoothing_filter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/rounding.h"

namespace tapirex::conditioning {
namespace {

constexpr float kMinimumWidth = 10;

}  // namespace

bool SmoothSelection(state::Module1& module, float selLeft, float selWidth) {
  const float start = module.ViewOffset + selLeft;
  if (!(selWidth >= kMinimumWidth)) return false;
  const std::int64_t n = common::RoundToInt64(double{selWidth} - 1);

  std::vector<std::uint8_t>& wave = module.WaveData;
  const auto size = static_cast<std::int64_t>(wave.size());
  const auto indexAt = [start](std::int64_t i) { return common::RoundToInt64(double{start} + i); };

  // Only rounds whose neighbours lie inside WaveData can change anything; the margin of
  // two keeps the clipping clear of the rounding, and each round is still checked. The
  // rounding saturates, so that an absurd start (1e30, infinity) cannot overflow.
  const std::int64_t firstRound = std::max<std::int64_t>(1, common::RoundToInt64(-double{start}) - 2);
  const std::int64_t lastRound =
      std::min<std::int64_t>(n, common::RoundToInt64(static_cast<double>(size) - start) + 2);
  if (firstRound > lastRound) return true;

  // New values go to a scratch array first so that every sum reads old samples only. With a
  // start ending in .5 two rounds can address one index; the later one wins.
  const std::int64_t first = indexAt(firstRound);
  std::vector<std::int16_t> scratch(static_cast<std::size_t>(indexAt(lastRound) - first + 1), -1);
  for (std::int64_t i = firstRound; i <= lastRound; ++i) {
    const std::int64_t left = indexAt(i - 1), p = indexAt(i), right = indexAt(i + 1);
    if (left < 0 || right >= size) continue;
    float acc = 0.25f * wave[static_cast<std::size_t>(left)];
    acc = 1.5f * wave[static_cast<std::size_t>(p)] + acc;
    acc = 0.25f * wave[static_cast<std::size_t>(right)] + acc;
    scratch[static_cast<std::size_t>(p - first)] = static_cast<std::int16_t>(std::nearbyint(acc / 2));
  }
  for (std::size_t k = 0; k < scratch.size(); ++k) {
    if (scratch[k] >= 0) wave[static_cast<std::size_t>(first) + k] = static_cast<std::uint8_t>(scratch[k]);
  }
  return true;
}

}  // namespace tapirex::conditioning
