#include "recovery/block_reader.h"

#include <algorithm>

#include "recovery/bit_repair.h"
#include "recovery/checksum.h"
#include "recovery/copy_reader.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// A block's bytes (data and checksum) with the surety of every decision and the sample
// position of every frame: one copy as read, or two merged.
struct Candidate {
  std::vector<std::uint8_t> Bytes;
  std::vector<float> ByteMargins;
  std::vector<float> BitMargins;
  std::vector<double> Positions;
  std::vector<bool> CopiesAgree;  // per byte: both copies read the same value
  std::vector<bool> Slipped;      // per byte: read where the frames fell out of step

  // Only bytes read in step can be vouched for by the checksum (a mere count of 1 bits)
  // or mended by flipping weak bits: one read across a slip may be wrong in every bit.
  bool AllReadInStep() const { return std::find(Slipped.begin(), Slipped.end(), true) == Slipped.end(); }
};

Candidate FromCopy(const CopyReading& copy) {
  Candidate candidate;
  const std::size_t n = copy.Block().size();
  candidate.Bytes.assign(copy.Block().begin(), copy.Block().end());
  for (std::size_t b = 0; b < n; ++b) candidate.ByteMargins.push_back(copy.Frames.ByteMargin(b));
  candidate.BitMargins.assign(copy.Frames.BitMargins.begin(),
                              copy.Frames.BitMargins.begin() + static_cast<std::ptrdiff_t>(8 * n));
  candidate.Positions.assign(copy.Frames.BytePositions.begin(),
                             copy.Frames.BytePositions.begin() + static_cast<std::ptrdiff_t>(n));
  candidate.CopiesAgree.assign(n, false);
  candidate.Slipped.assign(copy.Frames.Slipped.begin(),
                           copy.Frames.Slipped.begin() + static_cast<std::ptrdiff_t>(n));
  return candidate;
}

// Byte by byte, the copy whose pulses were surer.
Candidate Merge(const CopyReading& first, const CopyReading& second) {
  Candidate merged = FromCopy(first);
  const Candidate other = FromCopy(second);
  const std::size_t common = std::min(merged.Bytes.size(), other.Bytes.size());
  for (std::size_t b = 0; b < common; ++b) {
    merged.CopiesAgree[b] = merged.Bytes[b] == other.Bytes[b];
    if (other.ByteMargins[b] <= merged.ByteMargins[b]) continue;
    merged.Bytes[b] = other.Bytes[b];
    merged.ByteMargins[b] = other.ByteMargins[b];
    merged.Slipped[b] = other.Slipped[b];
    std::copy_n(other.BitMargins.begin() + static_cast<std::ptrdiff_t>(8 * b), 8,
                merged.BitMargins.begin() + static_cast<std::ptrdiff_t>(8 * b));
  }
  return merged;
}

// Bits worth flipping: weak ones in bytes the copies do not agree on.
std::vector<DoubtfulBit> DoubtfulBits(const Candidate& candidate) {
  std::vector<DoubtfulBit> doubtful;
  for (std::size_t b = 0; b < candidate.Bytes.size(); ++b) {
    if (candidate.CopiesAgree[b]) continue;
    for (int bit = 0; bit < 8; ++bit) {
      const float margin = candidate.BitMargins[8 * b + static_cast<std::size_t>(bit)];
      if (margin < kWeakMargin) doubtful.push_back({b, 7 - bit, margin});
    }
  }
  return doubtful;
}

void Accept(BlockResult& result, const Candidate& candidate, std::size_t dataLength, BlockStatus status) {
  result.Status = status;
  result.Data.assign(candidate.Bytes.begin(),
                     candidate.Bytes.begin() + static_cast<std::ptrdiff_t>(dataLength));
}

// Records a block that did not verify, with what looks damaged in it.
void Fail(BlockResult& result, const Candidate& candidate, std::size_t dataLength,
          std::optional<std::size_t> expectedLength) {
  result.Status = BlockStatus::Failed;
  const std::size_t length = expectedLength.value_or(dataLength);
  result.Data.assign(length, 0);
  const std::size_t have = std::min(length, candidate.Bytes.size());
  std::copy_n(candidate.Bytes.begin(), have, result.Data.begin());
  for (std::size_t b = 0; b < length; ++b) {
    const bool missing = b >= have;
    if (missing || candidate.ByteMargins[b] < kWeakMargin ||
        (b < candidate.CopiesAgree.size() && !candidate.CopiesAgree[b] && result.Copies > 1))
      result.DamagedOffsets.push_back(b);
  }
  if (!result.DamagedOffsets.empty() && result.DamagedOffsets.front() < have)
    result.FailurePosition = candidate.Positions[result.DamagedOffsets.front()];
  else if (have > 0)
    result.FailurePosition = candidate.Positions[std::min(have, candidate.Positions.size()) - 1];
}

}  // namespace

BlockResult ReadBlock(const PulseTrain& train, const BlockLocation& location,
                      std::optional<std::size_t> dataLength) {
  BlockResult result;
  result.Kind = location.Kind;
  result.Family = location.Family;
  result.StartPosition = train.Start(location.LeaderStart);
  result.Copies = 1;

  CopyReading first = ReadCopy(train, location.DataStart, location.Timing, dataLength);
  // A length from a damaged header may be wrong; the frames themselves may know better.
  if (!first.Verified && dataLength) {
    CopyReading unbounded = ReadCopy(train, location.DataStart, location.Timing, std::nullopt);
    if (unbounded.Verified) first = std::move(unbounded);
  }
  result.End = first.Frames.End;
  if (first.Verified) {
    Accept(result, FromCopy(first), first.DataLength, BlockStatus::Verified);
    if (const auto copyStart =
            FindSecondCopy(train, location.DataStart + 1, location.SearchEnd, location.Timing)) {
      result.Copies = 2;
      result.End =
          std::max(result.End, ReadCopy(train, *copyStart, location.Timing, first.DataLength).Frames.End);
    }
    return result;
  }

  std::optional<CopyReading> second;
  if (const auto copyStart =
          FindSecondCopy(train, location.DataStart + 1, location.SearchEnd, location.Timing)) {
    CopyReading copy = ReadCopy(train, *copyStart, location.Timing, dataLength);
    // Noise after a block without a copy reads as frames too, but hardly any sure ones.
    if (2 * copy.SureFrames() >= first.Block().size()) second = std::move(copy);
  }
  if (second) {
    result.Copies = 2;
    result.End = std::max(result.End, second->Frames.End);
    if (second->Verified) {
      Accept(result, FromCopy(*second), second->DataLength, BlockStatus::VerifiedSecondCopy);
      return result;
    }
  }

  const std::size_t length = first.DataLength;
  Candidate candidate = FromCopy(first);
  if (second && second->Block().size() >= first.Block().size()) {
    candidate = Merge(first, *second);
    if (ChecksumMatches(candidate.Bytes) && candidate.AllReadInStep()) {
      Accept(result, candidate, length, BlockStatus::Merged);
      return result;
    }
  }
  if (candidate.Bytes.size() == length + kChecksumBytes && candidate.AllReadInStep()) {
    if (const auto flips = FindRepair(candidate.Bytes, DoubtfulBits(candidate))) {
      for (const DoubtfulBit& flip : *flips)
        candidate.Bytes[flip.Byte] ^= static_cast<std::uint8_t>(1u << flip.Bit);
      result.RepairedBits = static_cast<int>(flips->size());
      Accept(result, candidate, length, BlockStatus::Repaired);
      return result;
    }
  }
  Fail(result, candidate, length, dataLength);
  return result;
}

}  // namespace tapirex::recovery
