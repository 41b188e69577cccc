#include "conditioning/amplifier.h"

#include <algorithm>
#include <cmath>

#include "common/rounding.h"

namespace tapirex::conditioning {
namespace {

constexpr float kMinimumWidth = 10;
constexpr int kCentreLevel = 127;

}  // namespace

std::optional<AmplifierRange> AmplifierRangeFor(const state::Module1& module, float selLeft, float selWidth,
                                                bool allData) {
  float start = module.ViewOffset + selLeft;
  float width = selWidth;
  if (allData) {
    start = 0;
    width = static_cast<float>(module.SampleCount);
  }
  if (!(width >= kMinimumWidth)) return std::nullopt;
  return AmplifierRange{start, common::RoundToInt64(width)};
}

void Amplify(state::Module1& module, const AmplifierRange& range, float gainPercent) {
  std::vector<std::uint8_t>& wave = module.WaveData;
  const auto size = static_cast<std::int64_t>(wave.size());
  const double factor = double{gainPercent} / 100;
  // Clip the rounds to those that can land inside WaveData (with a margin for the rounding,
  // which saturates so that an absurd start cannot overflow).
  const std::int64_t firstRound = std::max<std::int64_t>(0, common::RoundToInt64(-double{range.Start}) - 2);
  const std::int64_t lastRound =
      std::min<std::int64_t>(range.Rounds, common::RoundToInt64(static_cast<double>(size) - range.Start) + 2);
  for (std::int64_t i = firstRound; i <= lastRound; ++i) {
    const std::int64_t p = common::RoundToInt64(double{range.Start} + i);
    if (p < 0 || p >= size) continue;
    const int d = wave[static_cast<std::size_t>(p)] - kCentreLevel;
    float v = static_cast<float>(factor * d);
    v = v + static_cast<float>(kCentreLevel);
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    if (std::isnan(v)) v = kCentreLevel;
    wave[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(std::nearbyint(v));
  }
}

}  // namespace tapirex::conditioning
