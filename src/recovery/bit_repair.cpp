#include "recovery/bit_repair.h"

#include <algorithm>
#include <utility>

#include "recovery/checksum.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// What flipping one bit does: to the count of 1 bits of the data, or to the stored sum.
struct FlipEffect {
  int OnesChange = 0;
  std::uint32_t StoredMask = 0;
};

class RepairSearch {
 public:
  RepairSearch(std::uint32_t ones, std::uint32_t stored, std::vector<FlipEffect> effects)
      : ones_(ones), stored_(stored), effects_(std::move(effects)) {}

  // Counts the sets of `size` flips (indices into the effects, ascending) that verify,
  // stopping at two; the first one found is kept in `found`.
  int CountVerifying(std::size_t size, std::size_t from, std::vector<std::size_t>& chosen,
                     std::vector<std::size_t>& found) {
    if (chosen.size() == size) {
      if (!Verifies(chosen)) return 0;
      if (found.empty()) found = chosen;
      return 1;
    }
    int count = 0;
    for (std::size_t i = from; i < effects_.size() && count < 2; ++i) {
      chosen.push_back(i);
      count += CountVerifying(size, i + 1, chosen, found);
      chosen.pop_back();
    }
    return count;
  }

 private:
  bool Verifies(const std::vector<std::size_t>& chosen) const {
    auto ones = static_cast<std::int64_t>(ones_);
    std::uint32_t stored = stored_;
    for (const std::size_t i : chosen) {
      ones += effects_[i].OnesChange;
      stored ^= effects_[i].StoredMask;
    }
    return (static_cast<std::uint32_t>(ones) & 0xFFFF) == stored;
  }

  std::uint32_t ones_;
  std::uint32_t stored_;
  std::vector<FlipEffect> effects_;
};

}  // namespace

std::optional<std::vector<DoubtfulBit>> FindRepair(std::span<const std::uint8_t> block,
                                                   std::vector<DoubtfulBit> doubtful) {
  if (block.size() < 2) return std::nullopt;
  const std::size_t n = block.size() - 2;
  std::stable_sort(doubtful.begin(), doubtful.end(),
                   [](const DoubtfulBit& a, const DoubtfulBit& b) { return a.Margin < b.Margin; });
  if (doubtful.size() > static_cast<std::size_t>(kRepairCandidates)) doubtful.resize(kRepairCandidates);

  std::vector<FlipEffect> effects;
  for (const DoubtfulBit& bit : doubtful) {
    FlipEffect effect;
    if (bit.Byte < n) {
      effect.OnesChange = (block[bit.Byte] >> bit.Bit & 1) ? -1 : 1;
    } else {
      const int shift = bit.Byte == n ? 8 + bit.Bit : bit.Bit;
      effect.StoredMask = 1u << shift;
    }
    effects.push_back(effect);
  }
  const std::uint32_t stored = static_cast<std::uint32_t>(block[n]) << 8 | block[n + 1];
  RepairSearch search(CountOnes(block.first(n)), stored, std::move(effects));
  // The checksum only counts 1 bits, so any flip of the right direction satisfies it. A
  // repair is trusted only when the smallest verifying set of flips is the only one of its
  // size; when several would do, the checksum cannot tell which bits were wrong.
  for (std::size_t size = 1; size <= static_cast<std::size_t>(kMaxRepairFlips); ++size) {
    std::vector<std::size_t> chosen, found;
    const int verifying = search.CountVerifying(size, 0, chosen, found);
    if (verifying == 0) continue;
    if (verifying > 1) return std::nullopt;
    std::vector<DoubtfulBit> flips;
    for (const std::size_t i : found) flips.push_back(doubtful[i]);
    return flips;
  }
  return std::nullopt;
}

}  // namespace tapirex::recovery
