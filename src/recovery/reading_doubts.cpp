#include "recovery/reading_doubts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// How strongly `margins` say that bit `bit` has the value `reading` gives it: below 0 they
// say otherwise.
float Support(std::span<const std::uint8_t> reading, std::span<const float> margins, std::size_t bit) {
  const bool one = (reading[bit / 8] >> (7 - bit % 8) & 1) != 0;
  return one ? margins[bit] : -margins[bit];
}

}  // namespace

std::vector<DoubtfulChange> DoubtfulChanges(std::span<const std::uint8_t> reading,
                                            std::span<const float> margins, float spread,
                                            const std::vector<std::size_t>& settled,
                                            const std::vector<DoubtfulBit>& flipped, bool likelihoodMargins) {
  // Below this a margin lies well beyond where the block's ordinary pulses stray.
  const double outlier = 1 - Rules().Verdict.OutlierSpreads * spread;
  const double weakBit = std::min(Rules().Verdict.WeakMargin, outlier);
  // The likeliest sequence weighed the swap of a pair against the reading: the margin of
  // either is no more than what the swap costs.
  const double weakPair = likelihoodMargins
                              ? Rules().Verdict.OtherReadingLikelihood / Rules().Verdict.SureLikelihood
                              : std::min(Rules().Verdict.OutlierSwapMargin, outlier);
  std::vector<DoubtfulChange> changes;
  for (std::size_t b = 0; b < reading.size(); ++b) {
    if (std::binary_search(settled.begin(), settled.end(), b)) continue;
    std::uint8_t untouchable = 0;
    for (const DoubtfulBit& flip : flipped)
      if (flip.Byte == b) untouchable |= static_cast<std::uint8_t>(1u << flip.Bit);
    for (std::size_t bit = 0; bit < 8; ++bit) {
      const auto mask = static_cast<std::uint8_t>(0x80u >> bit);
      const float support = Support(reading, margins, 8 * b + bit);
      if ((mask & untouchable) == 0 && support < weakBit) changes.push_back({b, mask, support});
      if (bit == 7) continue;
      const auto pair = static_cast<std::uint8_t>(mask | mask >> 1);
      const bool opposite = ((reading[b] & mask) != 0) != ((reading[b] & (mask >> 1)) != 0);
      // One moved edge shifts both pulses: each must look doubtful for the pair to.
      const float neighbour = Support(reading, margins, 8 * b + bit + 1);
      const float pairSupport = std::max(support, neighbour);
      // A weak bit beside a doubtful one of the other value is a swap however far the
      // block's pulses stray: noise that moves an edge that far moves it further now and then.
      const bool weakBeside = !likelihoodMargins &&
                              std::min(support, neighbour) < Rules().Verdict.WeakMargin &&
                              pairSupport < Rules().Verdict.OutlierSwapMargin;
      if (opposite && (pair & untouchable) == 0 && (pairSupport < weakPair || weakBeside))
        changes.push_back({b, pair, pairSupport});
    }
  }
  return changes;
}

}  // namespace tapirex::recovery
