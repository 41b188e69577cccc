#include "recovery/block_verdict.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>

#include "recovery/bit_repair.h"
#include "recovery/checksum.h"
#include "recovery/reading_doubts.h"
#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

bool IsAllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool Passes(std::span<const std::uint8_t> bytes, bool lengthCertain) {
  return ChecksumMatches(bytes) && (lengthCertain || !IsAllZero(bytes));
}

// Offsets in which any candidate differs from the first.
std::vector<std::size_t> Differences(const std::vector<std::vector<std::uint8_t>>& candidates) {
  std::vector<std::size_t> offsets;
  for (std::size_t b = 0; b < candidates.front().size(); ++b)
    for (const auto& candidate : candidates)
      if (candidate[b] != candidates.front()[b]) {
        offsets.push_back(b);
        break;
      }
  return offsets;
}

// Offsets at which `bytes` contradicts what a copy read surely: the checksum only counts 1
// bits, so a reading with compensating errors passes it, and a sure reading of the other
// copy is what shows them. Where the copies conflict, either value may stand.
std::vector<std::size_t> Contradictions(const CombinedBlock& block, std::span<const std::uint8_t> bytes) {
  std::vector<std::size_t> offsets;
  for (std::size_t b = 0; b < bytes.size(); ++b) {
    const auto conflict = std::lower_bound(block.Conflicts.begin(), block.Conflicts.end(), b);
    bool agrees = false;
    if (conflict != block.Conflicts.end() && *conflict == b) {
      const auto& values = block.ConflictValues[static_cast<std::size_t>(conflict - block.Conflicts.begin())];
      agrees = bytes[b] == values[0] || bytes[b] == values[1];
    } else {
      const auto& sure = block.SureReadings[b];
      agrees = (!sure[0] || *sure[0] == bytes[b]) && (!sure[1] || *sure[1] == bytes[b]);
    }
    if (!agrees) offsets.push_back(b);
  }
  return offsets;
}

std::vector<std::size_t> Union(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
  std::vector<std::size_t> both;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return both;
}

// The combination's weak bits where no conflict was settled: with more of them than a repair
// would flip, a combination that passes the count of 1 bits may well do so by errors that
// cancel.
int WeakBitsOutsideConflicts(const CombinedBlock& block) {
  int weak = 0;
  for (std::size_t b = 0; b < block.Bytes.size(); ++b) {
    if (std::find(block.Conflicts.begin(), block.Conflicts.end(), b) != block.Conflicts.end()) continue;
    for (std::size_t bit = 0; bit < 8; ++bit)
      if (block.BitConfidence(8 * b + bit) < Rules().Verdict.WeakMargin) ++weak;
  }
  return weak;
}

// Bits worth flipping: the weak ones.
std::vector<DoubtfulBit> DoubtfulBits(const CombinedBlock& block) {
  std::vector<DoubtfulBit> doubtful;
  for (std::size_t b = 0; b < block.Bytes.size(); ++b)
    for (int bit = 0; bit < 8; ++bit) {
      const float confidence = block.BitConfidence(8 * b + static_cast<std::size_t>(bit));
      if (confidence < Rules().Verdict.WeakMargin) doubtful.push_back({b, 7 - bit, confidence});
    }
  return doubtful;
}

// Whether the checksum as read still says what the count must be: with more weak bits in
// it than a repair flips, a repair would choose the checksum to suit the data, which then
// verifies nothing.
bool ChecksumHolds(const std::vector<DoubtfulBit>& doubtful, std::size_t blockBytes) {
  const auto inChecksum = std::count_if(doubtful.begin(), doubtful.end(), [&](const DoubtfulBit& bit) {
    return bit.Byte + kChecksumBytes >= blockBytes;
  });
  return inChecksum <= Rules().Verdict.MaxRepairFlips;
}

// The bytes `changes` touch, ascending.
std::vector<std::size_t> BytesOf(const std::vector<DoubtfulChange>& changes) {
  std::vector<std::size_t> bytes;
  for (const DoubtfulChange& change : changes) bytes.push_back(change.Byte);
  std::sort(bytes.begin(), bytes.end());
  bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
  return bytes;
}

// Whether conflict `i` is one byte of a shifted stretch, which switches whole. A stretch's
// bytes follow each other among the conflicts.
bool InStretch(const CombinedBlock& block, std::size_t i) {
  const std::vector<std::size_t>& group = block.ConflictGroup;
  return (i > 0 && group[i - 1] == group[i]) || (i + 1 < group.size() && group[i + 1] == group[i]);
}

bool HasStretch(const CombinedBlock& block) {
  for (std::size_t i = 0; i < block.Conflicts.size(); ++i)
    if (InStretch(block, i)) return true;
  return false;
}

// Where the copies surely differ (a conflict), either copy's value may be the damaged
// one: the switch to the value `reading` does not have is a change the checksum may not see.
std::vector<DoubtfulChange> ConflictSwitches(const CombinedBlock& block,
                                             std::span<const std::uint8_t> reading) {
  std::vector<DoubtfulChange> switches;
  for (std::size_t i = 0; i < block.Conflicts.size(); ++i) {
    if (InStretch(block, i)) continue;
    const std::size_t b = block.Conflicts[i];
    for (const std::uint8_t value : block.ConflictValues[i])
      if (value != reading[b]) switches.push_back({b, static_cast<std::uint8_t>(value ^ reading[b]), 0.0f});
  }
  return switches;
}

// `reading` with a shifted stretch switched whole to a copy's values, for each stretch and
// copy that changes it, with the bytes switched.
std::vector<std::pair<std::vector<std::uint8_t>, std::vector<std::size_t>>> StretchSwitches(
    const CombinedBlock& block, std::span<const std::uint8_t> reading) {
  std::vector<std::pair<std::vector<std::uint8_t>, std::vector<std::size_t>>> switched;
  std::vector<std::size_t> groups;
  for (std::size_t i = 0; i < block.Conflicts.size(); ++i)
    if (InStretch(block, i) &&
        std::find(groups.begin(), groups.end(), block.ConflictGroup[i]) == groups.end())
      groups.push_back(block.ConflictGroup[i]);
  for (const std::size_t group : groups)
    for (std::size_t c = 0; c < 2; ++c) {
      std::vector<std::uint8_t> other(reading.begin(), reading.end());
      std::vector<std::size_t> bytes;
      for (std::size_t i = 0; i < block.Conflicts.size(); ++i)
        if (block.ConflictGroup[i] == group) {
          other[block.Conflicts[i]] = block.ConflictValues[i][c];
          bytes.push_back(block.Conflicts[i]);
        }
      if (!std::equal(other.begin(), other.end(), reading.begin())) switched.push_back({other, bytes});
    }
  return switched;
}

// For a reading that passes the checksum: the bytes in doubt when another reading that
// `margins` or a conflict allow passes as well, else nothing. Bytes at `settled` are not in
// doubt bit by bit; conflicts are weighed whole.
std::vector<std::size_t> Ambiguity(const CombinedBlock& block, std::span<const std::uint8_t> reading,
                                   std::span<const float> margins, const std::vector<std::size_t>& settled) {
  std::vector<DoubtfulChange> changes =
      DoubtfulChanges(reading, margins, block.Spread, settled, {}, block.LikelihoodMargins);
  const std::vector<DoubtfulChange> switches = ConflictSwitches(block, reading);
  changes.insert(changes.end(), switches.begin(), switches.end());
  if (AnotherReadingVerifies(reading, changes)) return BytesOf(changes);
  for (const auto& [other, bytes] : StretchSwitches(block, reading))
    if (ChecksumMatches(other) || AnotherReadingVerifies(other, changes))
      return Union(BytesOf(changes), bytes);
  return {};
}

// Copy `c`'s own reading is weighed by its own margins: where the other copy read a byte
// surely and alike, the byte is not in doubt.
std::vector<std::size_t> CopyAmbiguity(const CombinedBlock& block, std::size_t c) {
  const std::vector<std::uint8_t>& reading = *block.Copies[c];
  std::vector<std::size_t> settled;
  for (std::size_t b = 0; b < reading.size(); ++b) {
    const auto& other = block.SureReadings[b][1 - c];
    const bool conflict = std::binary_search(block.Conflicts.begin(), block.Conflicts.end(), b);
    if (conflict || (other && *other == reading[b])) settled.push_back(b);
  }
  return Ambiguity(block, reading, block.CopyBitMargins[c], settled);
}

// A repaired reading, already the one set of flips of its size that verifies, is weighed
// against swaps alone: a swap is one moved edge, not two wrong bits, and costs a repair
// nothing in the count.
bool RepairAmbiguous(const CombinedBlock& block, std::span<const std::uint8_t> repaired,
                     const std::vector<DoubtfulBit>& flipped) {
  std::vector<DoubtfulChange> swaps = DoubtfulChanges(repaired, block.BitMargins, block.Spread,
                                                      block.Conflicts, flipped, block.LikelihoodMargins);
  std::erase_if(swaps, [](const DoubtfulChange& change) { return std::popcount(change.Mask) != 2; });
  return AnotherReadingVerifies(repaired, swaps);
}

BlockSource SourceOf(const CombinedBlock& block, const std::vector<std::uint8_t>& bytes) {
  if (block.Copies[0] && *block.Copies[0] == bytes) return BlockSource::Copy1;
  if (block.Copies[1] && *block.Copies[1] == bytes) return BlockSource::Copy2;
  return BlockSource::Merged;
}

BlockStatus StatusOf(BlockSource source) {
  switch (source) {
    case BlockSource::Copy1: return BlockStatus::Verified;
    case BlockSource::Copy2: return BlockStatus::VerifiedSecondCopy;
    case BlockSource::Merged: return BlockStatus::Merged;
    case BlockSource::Repaired: return BlockStatus::Repaired;
  }
  return BlockStatus::Failed;
}

struct Settlement {
  bool Ambiguous = false;  // several choices verify: the checksum cannot say which is right
  std::optional<std::vector<std::uint8_t>> Verifying;  // the one choice that verifies
};

// Tries every choice of values for the conflicts, a group of them (a shifted stretch) all
// from the same copy, the rest as combined. With too many to try, none is taken.
Settlement SettleConflicts(const CombinedBlock& block, bool lengthCertain) {
  Settlement settlement;
  std::vector<std::size_t> groups = block.ConflictGroup;
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  const std::size_t k = groups.size();
  if (k > Rules().Verdict.MaxSettledConflicts) return settlement;
  std::vector<std::size_t> choiceBit;  // per conflict: the bit of the choice its group takes
  for (const std::size_t group : block.ConflictGroup)
    choiceBit.push_back(
        static_cast<std::size_t>(std::lower_bound(groups.begin(), groups.end(), group) - groups.begin()));
  std::vector<std::uint8_t> trial = block.Bytes;
  for (std::uint32_t choice = 0; choice < (1u << k); ++choice) {
    for (std::size_t c = 0; c < block.Conflicts.size(); ++c)
      trial[block.Conflicts[c]] = block.ConflictValues[c][choice >> choiceBit[c] & 1];
    if (!Passes(trial, lengthCertain)) continue;
    if (settlement.Verifying) {
      settlement.Ambiguous = true;
      settlement.Verifying.reset();
      return settlement;
    }
    settlement.Verifying = trial;
  }
  return settlement;
}

// Where the copies differ, what a reading may take from either: bits one by one, and each
// shifted stretch whole (its bytes are one copy's pulses or the other's).
struct CopyChoices {
  std::vector<std::uint8_t> Bits;  // per byte: the bits that may take either value
  std::vector<std::uint8_t> Free;  // those of them chosen one by one
  struct Stretch {
    int OnesChange = 0;            // to the data's count of 1 bits, switched to the other copy
    std::uint32_t StoredFlip = 0;  // to the stored sum
  };
  std::vector<Stretch> Stretches;
  std::vector<std::size_t> Bytes() const;  // the bytes touched, ascending
};

std::vector<std::size_t> CopyChoices::Bytes() const {
  std::vector<std::size_t> bytes;
  for (std::size_t b = 0; b < Bits.size(); ++b)
    if (Bits[b] != 0) bytes.push_back(b);
  return bytes;
}

// Which of the bits where the copies differ a reading may take from either.
enum class Differing {
  Sure,  // bits both copies decided surely, and the shifted stretches
  All,   // every bit of the bytes both read in step
};

// The choices where the copies differ from `reading`.
CopyChoices ChoicesOf(const CombinedBlock& block, std::span<const std::uint8_t> reading, Differing which) {
  const std::size_t n = reading.size() - kChecksumBytes;
  CopyChoices choices;
  choices.Bits.assign(reading.size(), 0);
  std::vector<bool> inStretch(reading.size(), false);
  std::vector<std::size_t> groups;
  for (std::size_t i = 0; i < block.Conflicts.size(); ++i) {
    const std::size_t b = block.Conflicts[i];
    const auto& values = block.ConflictValues[i];
    if (!InStretch(block, i)) continue;
    inStretch[b] = true;
    if (groups.empty() || groups.back() != block.ConflictGroup[i]) {
      groups.push_back(block.ConflictGroup[i]);
      choices.Stretches.emplace_back();
    }
    CopyChoices::Stretch& stretch = choices.Stretches.back();
    const std::uint8_t other = reading[b] == values[0] ? values[1] : values[0];
    if (b < n)
      stretch.OnesChange += std::popcount(other) - std::popcount(reading[b]);
    else
      stretch.StoredFlip ^= static_cast<std::uint32_t>(other ^ reading[b]) << (b == n ? 8 : 0);
    choices.Bits[b] = static_cast<std::uint8_t>(other ^ reading[b]);
  }
  for (std::size_t b = 0; b < reading.size(); ++b) {
    const auto& readings = block.InStepReadings[b];
    if (inStretch[b] || !readings[0] || !readings[1]) continue;
    choices.Bits[b] = *readings[0] ^ *readings[1];
    if (which == Differing::Sure) choices.Bits[b] &= block.SureBits[b][0] & block.SureBits[b][1];
  }
  choices.Free = choices.Bits;
  for (std::size_t b = 0; b < reading.size(); ++b)
    if (inStretch[b]) choices.Free[b] = 0;
  return choices;
}

// For a `reading` that passes the checksum: whether another of `choices` passes too. Single
// bits change the count by one each way, so a 1 and a 0 among them are enough; bits of the
// checksum and stretches change the sum and the count by more.
bool AnotherChoicePasses(std::span<const std::uint8_t> reading, const CopyChoices& choices) {
  const std::size_t n = reading.size() - kChecksumBytes;
  int ones = 0;
  int zeros = 0;
  for (std::size_t b = 0; b < n; ++b) {
    ones += std::popcount(static_cast<std::uint8_t>(reading[b] & choices.Free[b]));
    zeros += std::popcount(static_cast<std::uint8_t>(~reading[b] & choices.Free[b]));
  }
  if (ones > 0 && zeros > 0) return true;
  const std::size_t k = choices.Stretches.size();
  if (k > Rules().Verdict.MostStretchesTried) return true;
  const std::uint32_t stored = static_cast<std::uint32_t>(reading[n]) << 8 | reading[n + 1];
  const std::uint32_t storedBits = static_cast<std::uint32_t>(choices.Free[n]) << 8 | choices.Free[n + 1];
  for (std::uint32_t switched = 0; switched < (1u << k); ++switched) {
    int onesChange = 0;
    std::uint32_t storedFlip = 0;
    for (std::size_t g = 0; g < k; ++g)
      if (switched >> g & 1) {
        onesChange += choices.Stretches[g].OnesChange;
        storedFlip ^= choices.Stretches[g].StoredFlip;
      }
    // The single bits then move the count anywhere from -ones to +zeros, the stored sum to
    // any of its choices.
    std::uint32_t flip = storedBits;
    for (;;) {
      if (switched != 0 || flip != 0) {
        const std::uint32_t needed =
            ((stored ^ storedFlip ^ flip) - stored - static_cast<std::uint32_t>(onesChange)) & 0xFFFF;
        if (needed <= static_cast<std::uint32_t>(zeros) ||
            0x10000 - needed <= static_cast<std::uint32_t>(ones))
          return true;
      }
      if (flip == 0) break;
      flip = (flip - 1) & storedBits;
    }
  }
  return false;
}

// Whether both copies read every byte in step.
bool BothReadEveryByte(const CombinedBlock& block) {
  return std::all_of(block.InStepReadings.begin(), block.InStepReadings.end(),
                     [](const auto& readings) { return readings[0] && readings[1]; });
}

// The copy a failed block's guess comes from, or both.
BlockSource ReaderOf(const CombinedBlock& block) {
  std::uint8_t readers = 0;
  for (const std::uint8_t by : block.ReadBy) readers |= by;
  return readers == 2 ? BlockSource::Copy2 : readers == 3 ? BlockSource::Merged : BlockSource::Copy1;
}

}  // namespace

Verdict JudgeBlock(const CombinedBlock& block, bool lengthCertain) {
  Verdict verdict;
  verdict.Bytes = block.Bytes;
  verdict.Source = ReaderOf(block);
  if (block.Bytes.size() < kChecksumBytes) return verdict;

  std::vector<std::vector<std::uint8_t>> passing;
  std::vector<std::size_t> inDoubt;  // bytes where a candidate's own margins allow another
  for (std::size_t c = 0; c < block.Copies.size(); ++c)
    if (block.Copies[c] && Passes(*block.Copies[c], lengthCertain)) {
      passing.push_back(*block.Copies[c]);
      inDoubt = Union(inDoubt, CopyAmbiguity(block, c));
    }
  // Bytes read only across a slip may be wrong in every bit: the checksum cannot vouch for
  // them.
  if (block.AllInStep()) {
    const Settlement settled = SettleConflicts(block, lengthCertain);
    if (settled.Ambiguous) {
      verdict.Damaged = block.Conflicts;
      verdict.Evidence = EvidenceLevel::Ambiguous;
      return verdict;
    }
    // Margins that weigh likelihoods say how unlikely errors that cancel are, bit by bit:
    // their number alone says nothing more.
    if (settled.Verifying &&
        (block.LikelihoodMargins || WeakBitsOutsideConflicts(block) <= Rules().Verdict.MaxRepairFlips)) {
      passing.push_back(*settled.Verifying);
      inDoubt = Union(inDoubt, Ambiguity(block, *settled.Verifying, block.BitMargins, block.Conflicts));
    }
  }
  if (!passing.empty()) {
    const std::vector<std::size_t> differences = Differences(passing);
    verdict.Damaged = Union(differences, inDoubt);
    for (const auto& candidate : passing)
      verdict.Damaged = Union(verdict.Damaged, Contradictions(block, candidate));
    if (!verdict.Damaged.empty()) {
      if (!differences.empty()) verdict.Evidence = EvidenceLevel::Ambiguous;
      return verdict;
    }
    const std::vector<std::uint8_t>& reading = passing.front();
    const BlockSource source = SourceOf(block, reading);
    const CopyChoices differing = ChoicesOf(block, reading, Differing::All);
    const CopyChoices sure = ChoicesOf(block, reading, Differing::Sure);
    const bool otherChoice = AnotherChoicePasses(reading, differing);
    // A copy's sure bits are not overruled, nor the other's taken, where another choice of
    // them passes as well; a merge has no copy of its own to vouch for it, and needs that
    // wherever the copies differ.
    if (AnotherChoicePasses(reading, sure) || (source == BlockSource::Merged && otherChoice)) {
      verdict.Damaged = source == BlockSource::Merged ? differing.Bytes() : sure.Bytes();
      verdict.Evidence = EvidenceLevel::Ambiguous;
      return verdict;
    }
    verdict.Bytes = reading;
    verdict.Source = source;
    verdict.Status = StatusOf(verdict.Source);
    verdict.Evidence =
        BothReadEveryByte(block) && !otherChoice ? EvidenceLevel::CopiesAgree : EvidenceLevel::OneCopy;
    return verdict;
  }

  // A conflict's bits are weak in the combination (the copies' margins nearly cancel), so
  // they are among the bits a repair may flip.
  const std::vector<DoubtfulBit> doubtful = DoubtfulBits(block);
  // A shifted stretch holds one copy's bytes or the other's, whole: no flip of its bits
  // stands for either.
  if (block.AllInStep() && !HasStretch(block) && ChecksumHolds(doubtful, block.Bytes.size())) {
    if (const auto flips = FindRepair(block.Bytes, doubtful)) {
      std::vector<std::uint8_t> repaired = block.Bytes;
      for (const DoubtfulBit& flip : *flips) repaired[flip.Byte] ^= static_cast<std::uint8_t>(1u << flip.Bit);
      if ((lengthCertain || !IsAllZero(repaired)) && Contradictions(block, repaired).empty() &&
          !RepairAmbiguous(block, repaired, *flips) &&
          !AnotherChoicePasses(repaired, ChoicesOf(block, repaired, Differing::Sure))) {
        verdict.Bytes = std::move(repaired);
        verdict.Source = BlockSource::Repaired;
        verdict.Status = BlockStatus::Repaired;
        verdict.Evidence = EvidenceLevel::Repaired;
        verdict.RepairedBits = static_cast<int>(flips->size());
        return verdict;
      }
    }
  }
  for (std::size_t b = 0; b < block.Bytes.size(); ++b)
    if (block.ReadBy[b] == 0 || !block.InStep[b] || block.ByteConfidence(b) < Rules().Verdict.WeakMargin)
      verdict.Damaged.push_back(b);
  return verdict;
}

}  // namespace tapirex::recovery
