#include "recovery/bit_repair.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "recovery/checksum.h"
#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// What one change does: to the count of 1 bits of the data, or to the stored sum.
struct ChangeEffect {
  std::size_t Byte = 0;
  std::uint8_t Mask = 0;
  int OnesChange = 0;
  std::uint32_t StoredMask = 0;
};

class ChangeSearch {
 public:
  ChangeSearch(std::span<const std::uint8_t> block, const std::vector<DoubtfulChange>& changes) {
    const std::size_t n = block.size() - kChecksumBytes;
    ones_ = CountOnes(block.first(n));
    stored_ = static_cast<std::uint32_t>(block[n]) << 8 | block[n + 1];
    for (const DoubtfulChange& change : changes) {
      ChangeEffect effect{change.Byte, change.Mask};
      const std::uint8_t value = block[change.Byte];
      if (change.Byte < n)
        effect.OnesChange =
            std::popcount(static_cast<std::uint8_t>(value ^ change.Mask)) - std::popcount(value);
      else
        effect.StoredMask = static_cast<std::uint32_t>(change.Mask) << (change.Byte == n ? 8 : 0);
      effects_.push_back(effect);
    }
  }

  // Counts the sets of `size` changes (indices into the effects, ascending, touching no
  // bit twice) that verify, stopping at two; the first one found is kept in `found`.
  int CountVerifying(std::size_t size, std::size_t from, std::vector<std::size_t>& chosen,
                     std::vector<std::size_t>& found) const {
    if (chosen.size() == size) {
      if (!Verifies(chosen)) return 0;
      if (found.empty()) found = chosen;
      return 1;
    }
    int count = 0;
    for (std::size_t i = from; i < effects_.size() && count < 2; ++i) {
      if (Overlaps(chosen, i)) continue;
      chosen.push_back(i);
      count += CountVerifying(size, i + 1, chosen, found);
      chosen.pop_back();
    }
    return count;
  }

 private:
  bool Overlaps(const std::vector<std::size_t>& chosen, std::size_t candidate) const {
    const ChangeEffect& next = effects_[candidate];
    return std::any_of(chosen.begin(), chosen.end(), [&](std::size_t i) {
      return effects_[i].Byte == next.Byte && (effects_[i].Mask & next.Mask) != 0;
    });
  }

  bool Verifies(const std::vector<std::size_t>& chosen) const {
    auto ones = static_cast<std::int64_t>(ones_);
    std::uint32_t stored = stored_;
    for (const std::size_t i : chosen) {
      ones += effects_[i].OnesChange;
      stored ^= effects_[i].StoredMask;
    }
    return (static_cast<std::uint32_t>(ones) & 0xFFFF) == stored;
  }

  std::uint32_t ones_ = 0;
  std::uint32_t stored_ = 0;
  std::vector<ChangeEffect> effects_;
};

template <typename Doubt>
void KeepLeastCertain(std::vector<Doubt>& doubts) {
  std::stable_sort(doubts.begin(), doubts.end(),
                   [](const Doubt& a, const Doubt& b) { return a.Margin < b.Margin; });
  if (doubts.size() > static_cast<std::size_t>(Rules().Verdict.RepairCandidates))
    doubts.resize(Rules().Verdict.RepairCandidates);
}

}  // namespace

std::optional<std::vector<DoubtfulBit>> FindRepair(std::span<const std::uint8_t> block,
                                                   std::vector<DoubtfulBit> doubtful) {
  if (block.size() < kChecksumBytes) return std::nullopt;
  KeepLeastCertain(doubtful);
  std::vector<DoubtfulChange> changes;
  for (const DoubtfulBit& bit : doubtful)
    changes.push_back({bit.Byte, static_cast<std::uint8_t>(1u << bit.Bit), bit.Margin});
  const ChangeSearch search(block, changes);
  // The checksum only counts 1 bits, so any flip of the right direction satisfies it. A
  // repair is trusted only when the smallest verifying set of flips is the only one of its
  // size; when several would do, the checksum cannot tell which bits were wrong.
  for (std::size_t size = 1; size <= static_cast<std::size_t>(Rules().Verdict.MaxRepairFlips); ++size) {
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

bool AnotherReadingVerifies(std::span<const std::uint8_t> block, std::vector<DoubtfulChange> changes) {
  if (block.size() < kChecksumBytes) return false;
  if (changes.size() > static_cast<std::size_t>(Rules().Verdict.RepairCandidates)) return true;
  const ChangeSearch search(block, changes);
  for (std::size_t size = 1; size <= static_cast<std::size_t>(Rules().Verdict.MaxRepairFlips); ++size) {
    std::vector<std::size_t> chosen, found;
    if (search.CountVerifying(size, 0, chosen, found) > 0) return true;
  }
  return false;
}

}  // namespace tapirex::recovery
