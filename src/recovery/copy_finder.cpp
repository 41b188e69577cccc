#include "recovery/copy_finder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "recovery/frame_reader.h"
#include "recovery/pulse_runs.h"
#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// Frames read to settle a tie between places that the first probe could not tell apart.
constexpr std::size_t kLongProbeFrames = kMaxBodyBytes + kChecksumBytes;

struct Gap {
  std::size_t Start = 0;
  std::size_t End = 0;
};

// The first run of short pulses after `from` that no data can hold, and steady as a gap
// is, before `searchEnd`.
std::optional<Gap> FindGap(const PulseTrain& train, std::size_t from, std::size_t searchEnd,
                           const BlockTiming& timing) {
  searchEnd = std::min(searchEnd, train.Count());
  std::size_t k = from;
  const auto steadyFrom = [&](std::size_t pulse) {
    return CountSteadyShorts(train, pulse, timing) >=
           static_cast<std::size_t>(Rules().Copies.CopyGapMinShorts);
  };
  while (k < searchEnd) {
    const std::size_t run = CountShortRun(train, k, timing);
    if (steadyFrom(k)) {
      Gap gap{k, k + run};
      // Noise that lengthens one of the gap's shorts past the boundary breaks the run, not
      // the gap: where steady shorts go on right after that pulse, so does the gap.
      while (gap.End + 1 < searchEnd && steadyFrom(gap.End + 1))
        gap.End += 1 + CountShortRun(train, gap.End + 1, timing);
      return gap;
    }
    k += std::max<std::size_t>(run, 1);
  }
  return std::nullopt;
}

// The place from `first` to `last` where a copy's frames begin: where most of them
// follow in step.
std::size_t FramesBegin(const PulseTrain& train, std::size_t first, std::size_t last, std::size_t end,
                        const BlockTiming& timing, bool firstMayBeShort) {
  // A frame of nine short pulses before the real first frame reads in step too: a first
  // start pulse that is long wins a tie.
  const auto score = [&](std::size_t start, std::size_t probeFrames) {
    return std::pair<std::size_t, bool>{
        CountFramesInStep(train, start, end, timing, probeFrames, firstMayBeShort),
        CountFramesInStep(train, start, end, timing, 1, false) == 1};
  };
  std::size_t best = first;
  std::pair<std::size_t, bool> bestScore{0, false};
  std::vector<std::size_t> tied;
  for (std::size_t start = first; start <= last && start < end; ++start) {
    const std::pair<std::size_t, bool> candidate = score(start, Rules().Copies.SeparatorProbeFrames);
    if (candidate > bestScore) {
      best = start;
      bestScore = candidate;
      tied.assign(1, start);
    } else if (candidate == bestScore) {
      tied.push_back(start);
    }
  }
  // Bytes whose lowest bit is 1 (names of odd letters, 0x0D fill) read in step one pulse
  // early as well, since each lowest bit then looks like a start pulse: read on until
  // all but one alignment lose step.
  if (tied.size() > 1 && bestScore.first == Rules().Copies.SeparatorProbeFrames) {
    std::size_t longest = 0;
    for (const std::size_t start : tied) {
      const std::size_t inStep = score(start, kLongProbeFrames).first;
      if (inStep > longest) {
        longest = inStep;
        best = start;
      }
    }
  }
  return best;
}

// Whether the frames read from `start` open with the same bytes as the first copy.
bool OpensLikeFirstCopy(const PulseTrain& train, std::size_t start, std::size_t end,
                        const BlockTiming& timing, const CopyFrames& first) {
  if (first.Frames.size() < Rules().Copies.OpeningFrames) return false;
  const CopyFrames opening =
      ReadCopyFrames(train, start, end, timing, Rules().Copies.OpeningFrames, true, CopyRole::Second);
  if (opening.Frames.size() < Rules().Copies.OpeningFrames) return false;
  for (std::size_t i = 0; i < Rules().Copies.OpeningFrames; ++i)
    if (opening.Frames[i].Value != first.Frames[i].Value) return false;
  return true;
}

}  // namespace

std::size_t FirstCopyStart(const PulseTrain& train, const BlockLocation& location) {
  // Data begins with a long pulse; short ones still here belong to the mark, whose short
  // run a fast flutter may have seemed to break.
  const std::size_t start = location.DataStart + CountShortRun(train, location.DataStart, location.Timing);
  return FramesBegin(train, start, start + 1, std::min(location.SearchEnd, train.Count()), location.Timing,
                     false);
}

std::optional<SecondCopyPlace> SecondCopyStart(const PulseTrain& train, const BlockLocation& location,
                                               const CopyFrames& first) {
  // The second copy lies at any phase of a flutter from the mark: it is looked for at the
  // leader's mean speed.
  const BlockTiming& timing = location.MeanTiming;
  if (first.NextCopyStart) return SecondCopyPlace{*first.NextCopyStart, true};
  const std::size_t searchEnd = std::min(location.SearchEnd, train.Count());
  const std::size_t from = std::max(first.End, location.DataStart + 1);
  // Frames in step before any gap: damage took the end of the first copy, the gap and the
  // beginning of the second.
  if (const auto framing = FindFraming(train, from, searchEnd, timing))
    return SecondCopyPlace{*framing, true};
  const auto gap = FindGap(train, from, searchEnd, timing);
  if (!gap || gap->End - gap->Start > static_cast<std::size_t>(Rules().Copies.CopyGapMaxShorts) ||
      gap->End >= searchEnd || MarkBeginsAt(train, gap->End, timing))
    return std::nullopt;
  // Some tapes begin the second copy with a short pulse where the first start pulse
  // belongs: the gap then seems to run on through the first byte's leading 0 bits.
  const std::size_t earliest =
      std::max(gap->Start, gap->End - std::min<std::size_t>(gap->End, kBitsPerFrame));
  std::size_t start = FramesBegin(train, earliest, gap->End + 1, searchEnd, timing, true);
  // A first byte of seven 0 bits and a 1 after a short start pulse reads in step as well as
  // a separating long does with the frames one byte later: the first copy's opening bytes
  // tell which.
  if (start >= earliest + kBitsPerFrame &&
      OpensLikeFirstCopy(train, start - kBitsPerFrame, searchEnd, timing, first) &&
      !OpensLikeFirstCopy(train, start, searchEnd, timing, first))
    start -= kBitsPerFrame;
  return SecondCopyPlace{start};
}

}  // namespace tapirex::recovery
