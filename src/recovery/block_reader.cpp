#include "recovery/block_reader.h"

#include <algorithm>

#include "recovery/bit_repair.h"
#include "recovery/checksum.h"
#include "recovery/copy_reader.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// Bytes that both copies may read surely as different values and still be merged.
constexpr std::size_t kMergeMaxSureDifferences = 4;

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

// Sample position of pulse `k`, or of the end of the train for an index past it.
double PulsePosition(const PulseTrain& train, std::size_t k) {
  if (train.Count() == 0) return 0;
  return train.Start(std::min(k, train.Count()));
}

// Frames in a row with a short start pulse that mean the copy is over: a copy cut short
// goes on as noise, which a reading of a known length still frames.
constexpr int kFramesPastCopyEnd = 3;

// Where a copy's frames lie: up to its first run of frames without a start bit, and never
// into the next block.
SampleSpan CopySpan(const PulseTrain& train, std::size_t start, const FrameReading& frames,
                    std::size_t searchEnd) {
  SampleSpan span{PulsePosition(train, start), PulsePosition(train, frames.End)};
  int failedInRow = 0;
  for (std::size_t b = 0; b < frames.StartMargins.size(); ++b) {
    failedInRow = frames.StartMargins[b] < 0 ? failedInRow + 1 : 0;
    if (failedInRow == kFramesPastCopyEnd) {
      span.End = frames.BytePositions[b + 1 - kFramesPastCopyEnd];
      break;
    }
  }
  span.End = std::max(span.Start, std::min(span.End, PulsePosition(train, searchEnd)));
  return span;
}

// The stretches of the first copy that hold the bytes at `offsets` (ascending), one per
// run of neighbouring bytes. A byte runs from its start pulse to the next byte's.
std::vector<SampleSpan> DamagedSpansOf(const std::vector<std::size_t>& offsets,
                                       const std::vector<double>& positions, const SampleSpan& copy) {
  const auto startOf = [&](std::size_t b) { return b < positions.size() ? positions[b] : copy.End; };
  std::vector<SampleSpan> spans;
  for (std::size_t i = 0; i < offsets.size();) {
    std::size_t last = i;
    while (last + 1 < offsets.size() && offsets[last + 1] == offsets[last] + 1) ++last;
    const SampleSpan span{startOf(offsets[i]), startOf(offsets[last] + 1)};
    if (span.End > span.Start) spans.push_back(span);
    i = last + 1;
  }
  if (spans.empty()) spans.push_back(copy);
  return spans;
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
  result.DamagedSpans = DamagedSpansOf(result.DamagedOffsets, candidate.Positions, result.Place.FirstCopy);
}

bool IsAllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Offsets of the bytes (data of `length`, then the checksum) in which the candidates
// differ; a candidate of another length differs from the first byte on.
std::vector<std::size_t> Conflicts(const std::vector<std::pair<Candidate, BlockStatus>>& passing,
                                   std::size_t length) {
  std::vector<std::size_t> offsets;
  for (std::size_t b = 0; b < length + kChecksumBytes; ++b) {
    for (const auto& [candidate, status] : passing) {
      if (candidate.Bytes.size() != length + kChecksumBytes) return {b};
      if (candidate.Bytes[b] != passing.front().first.Bytes[b]) {
        offsets.push_back(b);
        break;
      }
    }
  }
  return offsets;
}

// Offsets of the bytes that both copies read in step and surely, but as different values.
std::vector<std::size_t> SurelyDifferent(const CopyReading& first, const CopyReading& second) {
  std::vector<std::size_t> offsets;
  const std::size_t common = std::min(first.Block().size(), second.Block().size());
  for (std::size_t b = 0; b < common; ++b) {
    const bool sure = first.Frames.ByteMargin(b) >= kWeakMargin &&
                      second.Frames.ByteMargin(b) >= kWeakMargin && !first.Frames.Slipped[b] &&
                      !second.Frames.Slipped[b];
    if (sure && first.Block()[b] != second.Block()[b]) offsets.push_back(b);
  }
  return offsets;
}

}  // namespace

BlockResult ReadBlock(const PulseTrain& train, const BlockLocation& location, ExpectedLength length) {
  BlockResult result;
  result.Kind = location.Kind;
  result.Family = location.Family;
  result.StartPosition = train.Start(location.LeaderStart);
  result.Copies = 1;
  const std::optional<std::size_t> dataLength = length.Bytes;
  result.Place.Leader = {PulsePosition(train, location.LeaderStart),
                         PulsePosition(train, location.MarkStart)};
  result.Place.Mark = {result.Place.Leader.End, PulsePosition(train, location.DataStart)};

  CopyReading first = ReadCopy(train, location.DataStart, location.Timing, dataLength);
  // A length from a damaged header may be wrong; the frames themselves may know better.
  if (!first.Verified && dataLength && !length.Certain) {
    CopyReading unbounded = ReadCopy(train, location.DataStart, location.Timing, std::nullopt);
    if (unbounded.Verified) first = std::move(unbounded);
  }
  // Zeros satisfy a count of 1 bits: a block of nothing but zeros, data and checksum, is
  // what a misread stretch of tape gives, unless a verified header asked for it.
  if (first.Verified && !length.Certain && IsAllZero(first.Block())) first.Verified = false;
  result.End = first.Frames.End;
  result.Place.FirstCopy = CopySpan(train, location.DataStart, first.Frames, location.SearchEnd);

  std::optional<CopyReading> second;
  if (const auto copyStart =
          FindSecondCopy(train, location.DataStart + 1, location.SearchEnd, location.Timing)) {
    const std::optional<std::size_t> secondLength =
        first.Verified ? std::optional<std::size_t>(first.DataLength) : dataLength;
    CopyReading copy = ReadCopy(train, *copyStart, location.Timing, secondLength);
    if (copy.Verified && !length.Certain && IsAllZero(copy.Block())) copy.Verified = false;
    // Noise after a block without a copy reads as frames too, but hardly any sure ones.
    if (first.Verified || 2 * copy.SureFrames() >= first.Block().size()) {
      result.Place.SecondCopy = CopySpan(train, *copyStart, copy.Frames, location.SearchEnd);
      second = std::move(copy);
    }
  }
  if (second) {
    result.Copies = 2;
    result.End = std::max(result.End, second->Frames.End);
    result.CopiesDiffer = SurelyDifferent(first, *second).size();
  }

  // Every reading that passes the checksum is a candidate: the first copy, the second, and
  // the two merged byte by byte. When they disagree the checksum, a mere count of 1 bits,
  // cannot say which is right.
  std::vector<std::pair<Candidate, BlockStatus>> passing;
  if (first.Verified) passing.emplace_back(FromCopy(first), BlockStatus::Verified);
  if (second && second->Verified) passing.emplace_back(FromCopy(*second), BlockStatus::VerifiedSecondCopy);
  const std::size_t blockLength =
      !first.Verified && second && second->Verified ? second->DataLength : first.DataLength;
  Candidate candidate = FromCopy(first);
  // Noise makes a few bytes differ that both copies read surely; a copy out of step or read
  // from garbage differs in most. Merging such a copy byte by byte picks at random, and a
  // count of 1 bits passes a random pick too often.
  if (second && second->Block().size() >= first.Block().size() &&
      result.CopiesDiffer <= kMergeMaxSureDifferences) {
    candidate = Merge(first, *second);
    if (ChecksumMatches(candidate.Bytes) && candidate.AllReadInStep() &&
        (length.Certain || !IsAllZero(candidate.Bytes)))
      passing.emplace_back(candidate, BlockStatus::Merged);
  }
  if (!passing.empty()) {
    const std::vector<std::size_t> conflicts = Conflicts(passing, blockLength);
    if (conflicts.empty()) {
      Accept(result, passing.front().first, blockLength, passing.front().second);
      return result;
    }
    Accept(result, passing.front().first, blockLength, BlockStatus::Failed);
    result.DamagedOffsets = conflicts;
    result.FailurePosition = passing.front().first.Positions[conflicts.front()];
    result.DamagedSpans = DamagedSpansOf(conflicts, passing.front().first.Positions, result.Place.FirstCopy);
    return result;
  }

  if (candidate.Bytes.size() == blockLength + kChecksumBytes && candidate.AllReadInStep()) {
    if (const auto flips = FindRepair(candidate.Bytes, DoubtfulBits(candidate))) {
      for (const DoubtfulBit& flip : *flips)
        candidate.Bytes[flip.Byte] ^= static_cast<std::uint8_t>(1u << flip.Bit);
      if (length.Certain || !IsAllZero(candidate.Bytes)) {
        result.RepairedBits = static_cast<int>(flips->size());
        Accept(result, candidate, blockLength, BlockStatus::Repaired);
        return result;
      }
    }
  }
  Fail(result, candidate, blockLength, dataLength);
  return result;
}

}  // namespace tapirex::recovery
