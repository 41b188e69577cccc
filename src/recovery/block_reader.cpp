#include "recovery/block_reader.h"

#include <algorithm>

#include "recovery/checksum.h"
#include "recovery/copy_alignment.h"
#include "recovery/copy_combination.h"
#include "recovery/copy_finder.h"
#include "recovery/frame_reader.h"
#include "recovery/pulse_plausibility.h"
#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// The frames of both copies of a block, read for a block of `dataLength` bytes or, without
// one, until the frames end.
struct CopyReadings {
  std::size_t FirstStart = 0;
  CopyFrames First;
  std::size_t SecondStart = 0;
  std::optional<CopyFrames> Second;

  const CopyFrames* SecondOrNull() const { return Second && !Second->Frames.empty() ? &*Second : nullptr; }
};

CopyReadings ReadCopies(const PulseTrain& train, const BlockLocation& location,
                        std::optional<std::size_t> dataLength) {
  CopyReadings copies;
  // Without a length, one frame more: the closing pulse framed with the gap's shorts.
  const std::size_t maxFrames =
      dataLength ? *dataLength + kChecksumBytes : kMaxBodyBytes + kChecksumBytes + 1;
  copies.FirstStart = FirstCopyStart(train, location);
  copies.First = ReadCopyFrames(train, copies.FirstStart, location.SearchEnd, location.Timing, maxFrames,
                                dataLength.has_value(), CopyRole::First);
  WeakenBesideMalformedPulses(copies.First);
  if (const auto second = SecondCopyStart(train, location, copies.First)) {
    copies.SecondStart = second->Start;
    // A copy later the tape may run at any phase of a flutter: the second copy is read from
    // the leader's mean speed on.
    copies.Second = ReadCopyFrames(train, second->Start, location.SearchEnd, location.MeanTiming, maxFrames,
                                   dataLength.has_value(),
                                   second->BeginningLost ? CopyRole::SecondBeginningLost : CopyRole::Second);
    WeakenBesideMalformedPulses(*copies.Second);
  }
  return copies;
}

struct Reading {
  CopyReadings Copies;
  BlockLayout Layout;
  CombinedBlock Combined;
  Verdict Judged;
  // When the second copy disagreed beyond noise: its own verdict, and the bytes both copies
  // read surely that differ.
  std::optional<Verdict> SecondAlone;
  std::size_t OtherBytes = 0;
};

// The data of a verdict's bytes, without the checksum.
std::vector<std::uint8_t> DataOf(const std::vector<std::uint8_t>& bytes) {
  const std::size_t n = bytes.size() >= kChecksumBytes ? bytes.size() - kChecksumBytes : 0;
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

// A second copy that holds other bytes than the first is judged on its own: the block
// stands on whichever copy passes its checksum, and on neither when both do.
void JudgeDisagreeingCopy(Reading& reading, std::optional<std::size_t> blockBytes, bool certain,
                          bool likelihoodMargins) {
  const CopyFrames& second = *reading.Copies.Second;
  const BlockLayout alone = AlignCopies(second, nullptr, blockBytes);
  CombinedBlock combined = CombineCopies(alone, second, nullptr);
  combined.LikelihoodMargins = likelihoodMargins;
  Verdict verdict = JudgeBlock(combined, certain);
  const std::vector<Frame>& firstFrames = reading.Copies.First.Frames;
  std::vector<std::size_t> differ;
  for (std::size_t b = 0; b < std::min(alone.Length, reading.Layout.Length); ++b) {
    const int mine = reading.Layout.FrameAt[b][0];
    const int theirs = alone.FrameAt[b][0];
    if (mine < 0 || theirs < 0) continue;
    const Frame& x = firstFrames[static_cast<std::size_t>(mine)];
    const Frame& y = second.Frames[static_cast<std::size_t>(theirs)];
    if (x.Margin() >= Rules().Verdict.WeakMargin && y.Margin() >= Rules().Verdict.WeakMargin &&
        x.Value != y.Value)
      differ.push_back(b);
  }
  reading.OtherBytes = differ.size();
  Verdict& first = reading.Judged;
  const bool firstPasses = first.Status != BlockStatus::Failed;
  const bool secondPasses = verdict.Status != BlockStatus::Failed;
  if (secondPasses && verdict.Source == BlockSource::Copy1) {
    verdict.Source = BlockSource::Copy2;
    verdict.Status = BlockStatus::VerifiedSecondCopy;
  }
  if (firstPasses && secondPasses && first.Bytes != verdict.Bytes) {
    first.Status = BlockStatus::Failed;
    first.Evidence = EvidenceLevel::Ambiguous;
    first.Damaged = differ;
    if (first.Damaged.empty())
      for (std::size_t b = 0; b < first.Bytes.size(); ++b) first.Damaged.push_back(b);
  } else if (!firstPasses && secondPasses) {
    reading.Judged = verdict;
  }
  reading.SecondAlone = std::move(verdict);
}

Reading ReadAndJudge(const PulseTrain& train, const BlockLocation& location,
                     std::optional<std::size_t> dataLength, bool certain) {
  Reading reading;
  reading.Copies = ReadCopies(train, location, dataLength);
  std::optional<std::size_t> blockBytes;
  if (dataLength) blockBytes = *dataLength + kChecksumBytes;
  reading.Layout = AlignCopies(reading.Copies.First, reading.Copies.SecondOrNull(), blockBytes);
  reading.Combined = CombineCopies(reading.Layout, reading.Copies.First, reading.Copies.SecondOrNull());
  // The likeliest sequence's margins weigh how much less likely the other kind of pulse is.
  reading.Combined.LikelihoodMargins = train.Reading() == PulseReading::Sequence;
  reading.Judged = JudgeBlock(reading.Combined, certain);
  if (reading.Layout.SecondDisagrees && reading.Copies.SecondOrNull())
    JudgeDisagreeingCopy(reading, blockBytes, certain, reading.Combined.LikelihoodMargins);
  return reading;
}

// Sample position of pulse `k`, or of the end of the train for an index past it.
double PulsePosition(const PulseTrain& train, std::size_t k) {
  if (train.Count() == 0) return 0;
  return train.Start(std::min(k, train.Count()));
}

SampleSpan CopySpan(const PulseTrain& train, std::size_t start, const CopyFrames& frames,
                    std::size_t searchEnd) {
  const SampleSpan span{PulsePosition(train, start), PulsePosition(train, frames.End)};
  return {span.Start, std::max(span.Start, std::min(span.End, PulsePosition(train, searchEnd)))};
}

// The stretches of the first copy that hold the bytes at `offsets` (ascending), one per
// run of neighbouring bytes; the whole copy when none stands out. A byte runs from its
// start pulse to the next byte's; a byte the first copy did not read lies between the
// bytes around it that it did.
std::vector<SampleSpan> DamagedSpansOf(const std::vector<std::size_t>& offsets, const Reading& reading,
                                       const SampleSpan& copy) {
  const auto& frameAt = reading.Layout.FrameAt;
  const auto& frames = reading.Copies.First.Frames;
  const auto positionAt = [&](std::size_t b) -> std::optional<double> {
    if (b >= frameAt.size() || frameAt[b][0] < 0) return std::nullopt;
    return frames[static_cast<std::size_t>(frameAt[b][0])].Position;
  };
  const auto startOf = [&](std::size_t b) {
    for (std::size_t k = b + 1; k-- > 0;)
      if (const auto position = positionAt(k)) return *position;
    return copy.Start;
  };
  const auto endOf = [&](std::size_t b) {
    for (std::size_t k = b + 1; k < frameAt.size(); ++k)
      if (const auto position = positionAt(k)) return *position;
    return copy.End;
  };
  std::vector<SampleSpan> spans;
  for (std::size_t i = 0; i < offsets.size();) {
    std::size_t last = i;
    while (last + 1 < offsets.size() && offsets[last + 1] == offsets[last] + 1) ++last;
    const SampleSpan span{std::max(copy.Start, startOf(offsets[i])),
                          std::min(copy.End, endOf(offsets[last]))};
    if (span.End > span.Start) spans.push_back(span);
    i = last + 1;
  }
  if (spans.empty()) spans.push_back(copy);
  return spans;
}

}  // namespace

BlockResult ReadBlock(const PulseTrain& train, const BlockLocation& location, ExpectedLength length) {
  BlockResult result;
  result.Kind = location.Kind;
  result.Family = location.Family;
  result.StartPosition = train.Start(location.LeaderStart);

  Reading reading = ReadAndJudge(train, location, length.Bytes, length.Certain);
  // A length from a damaged header may be wrong; the frames themselves may know better.
  if (reading.Judged.Status == BlockStatus::Failed && length.Bytes && !length.Certain) {
    Reading unbounded = ReadAndJudge(train, location, std::nullopt, false);
    if (unbounded.Judged.Status != BlockStatus::Failed) reading = std::move(unbounded);
  }

  const Verdict& verdict = reading.Judged;
  const std::size_t dataLength =
      verdict.Bytes.size() >= kChecksumBytes ? verdict.Bytes.size() - kChecksumBytes : 0;
  result.Status = verdict.Status;
  result.Source = verdict.Source;
  result.Evidence = verdict.Evidence;
  result.RepairedBits = verdict.RepairedBits;
  result.Data.assign(verdict.Bytes.begin(), verdict.Bytes.begin() + static_cast<std::ptrdiff_t>(dataLength));
  result.Copies = reading.Copies.SecondOrNull() ? 2 : 1;
  result.CopiesDiffer = reading.Combined.Conflicts.size();
  if (reading.SecondAlone) {
    result.SecondCopyOther = true;
    result.CopiesDiffer = reading.OtherBytes;
  }
  if (verdict.Evidence == EvidenceLevel::Ambiguous) {
    const std::array<const std::optional<std::vector<std::uint8_t>>*, 2> own = {
        &reading.Combined.Copies[0], reading.SecondAlone ? nullptr : &reading.Combined.Copies[1]};
    for (std::size_t c = 0; c < 2; ++c)
      if (own[c] && own[c]->has_value() && ChecksumMatches(**own[c])) result.CopyData[c] = DataOf(**own[c]);
    if (reading.SecondAlone && reading.SecondAlone->Status != BlockStatus::Failed)
      result.CopyData[1] = DataOf(reading.SecondAlone->Bytes);
  }
  result.End = std::max(reading.Copies.First.End, reading.Copies.Second ? reading.Copies.Second->End : 0);
  result.Place.Leader = {PulsePosition(train, location.LeaderStart),
                         PulsePosition(train, location.MarkStart)};
  // The mark runs on to the first copy, with the long pulse that separates them on some tapes.
  result.Place.Mark = {result.Place.Leader.End, PulsePosition(train, reading.Copies.FirstStart)};
  result.Place.FirstCopy =
      CopySpan(train, reading.Copies.FirstStart, reading.Copies.First, location.SearchEnd);
  if (reading.Copies.SecondOrNull())
    result.Place.SecondCopy =
        CopySpan(train, reading.Copies.SecondStart, *reading.Copies.Second, location.SearchEnd);
  if (verdict.Status == BlockStatus::Failed) {
    result.DamagedOffsets = verdict.Damaged;
    if (verdict.Damaged.empty() && verdict.Bytes.size() >= kChecksumBytes) {
      // No byte stands out: the count itself is wrong, and the whole block with it.
      for (std::size_t b = 0; b < verdict.Bytes.size(); ++b) result.DamagedOffsets.push_back(b);
      const std::uint16_t stored =
          static_cast<std::uint16_t>(verdict.Bytes[dataLength] << 8 | verdict.Bytes[dataLength + 1]);
      result.ChecksumOffBy =
          static_cast<std::int16_t>(static_cast<std::uint16_t>(ChecksumOf(result.Data) - stored));
    }
    result.DamagedSpans = DamagedSpansOf(verdict.Damaged, reading, result.Place.FirstCopy);
    const std::vector<double>& positions = reading.Combined.Positions;
    if (!verdict.Damaged.empty() && reading.Combined.ReadBy[verdict.Damaged.front()] != 0)
      result.FailurePosition = positions[verdict.Damaged.front()];
    else if (!positions.empty())
      result.FailurePosition =
          positions.back() > 0 ? positions.back() : train.Start(reading.Copies.FirstStart);
    else
      result.FailurePosition = train.Start(reading.Copies.FirstStart);
  }
  return result;
}

}  // namespace tapirex::recovery
