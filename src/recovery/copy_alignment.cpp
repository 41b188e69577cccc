#include "recovery/copy_alignment.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "recovery/checksum.h"
#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

struct Run {
  int Copy = 0;
  int Segment = 0;
  std::size_t FirstFrame = 0;
  std::size_t Frames = 0;
};

std::vector<Run> RunsOf(const CopyFrames& copy, int index) {
  std::vector<Run> runs;
  for (std::size_t f = 0; f < copy.Frames.size(); ++f) {
    if (runs.empty() || runs.back().Segment != copy.Frames[f].Segment)
      runs.push_back({index, copy.Frames[f].Segment, f, 0});
    ++runs.back().Frames;
  }
  return runs;
}

// Whether most of a run's frames could be tape data at all.
bool LooksLikeData(const CopyFrames& copy, const Run& run) {
  std::size_t sure = 0;
  for (std::size_t f = 0; f < run.Frames; ++f)
    if (copy.Frames[run.FirstFrame + f].Margin() >= Rules().Verdict.WeakMargin) ++sure;
  return static_cast<double>(sure) >= Rules().Copies.LeastSureShare * static_cast<double>(run.Frames);
}

struct Agreement {
  int Compared = 0;
  int Equal = 0;
  double Share() const { return Compared == 0 ? 0 : static_cast<double>(Equal) / Compared; }
};

class Layout {
 public:
  Layout(std::size_t length, const CopyFrames* copies[2]) : copies_{copies[0], copies[1]} {
    layout_.Length = length;
    layout_.FrameAt.assign(length, {-1, -1});
  }

  // How the run, placed with its first frame at byte `offset`, agrees with what the other
  // copy has placed.
  Agreement Compare(const Run& run, std::ptrdiff_t offset) const {
    Agreement agreement;
    const int other = 1 - run.Copy;
    for (std::size_t f = 0; f < run.Frames; ++f) {
      const std::ptrdiff_t at = offset + static_cast<std::ptrdiff_t>(f);
      if (at < 0 || at >= static_cast<std::ptrdiff_t>(layout_.Length)) continue;
      const int theirs = layout_.FrameAt[static_cast<std::size_t>(at)][static_cast<std::size_t>(other)];
      if (theirs < 0) continue;
      const Frame& mine = copies_[run.Copy]->Frames[run.FirstFrame + f];
      const Frame& their = copies_[other]->Frames[static_cast<std::size_t>(theirs)];
      if (mine.Margin() < Rules().Verdict.WeakMargin || their.Margin() < Rules().Verdict.WeakMargin) continue;
      ++agreement.Compared;
      if (mine.Value == their.Value) ++agreement.Equal;
    }
    return agreement;
  }

  void Place(const Run& run, std::ptrdiff_t offset) {
    for (std::size_t f = 0; f < run.Frames; ++f) {
      const std::ptrdiff_t at = offset + static_cast<std::ptrdiff_t>(f);
      if (at < 0 || at >= static_cast<std::ptrdiff_t>(layout_.Length)) continue;
      int& slot = layout_.FrameAt[static_cast<std::size_t>(at)][static_cast<std::size_t>(run.Copy)];
      if (slot < 0) slot = static_cast<int>(run.FirstFrame + f);
    }
  }

  BlockLayout Take() { return std::move(layout_); }

 private:
  const CopyFrames* copies_[2];
  BlockLayout layout_;
};

// The block's length from the first copy's first segment, when no header gave it: the
// checksum sits in its last frames or just before a frame the closing pulse made.
std::size_t LengthFromFrames(const CopyFrames& copy, const Run& run) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t f = 0; f < run.Frames; ++f) bytes.push_back(copy.Frames[run.FirstFrame + f].Value);
  for (std::size_t stray = 0; stray <= 1; ++stray) {
    if (bytes.size() < kChecksumBytes + stray) break;
    const std::size_t length = bytes.size() - stray;
    if (ChecksumMatches(std::span(bytes).first(length))) return length;
  }
  return bytes.size() >= kChecksumBytes ? bytes.size() : kChecksumBytes;
}

// Frames per sample of the copy's first segment, to estimate where a later one lies.
double FramesPerSample(const CopyFrames& copy, const Run& first) {
  if (first.Frames < 2) return 0;
  const double span =
      copy.Frames[first.FirstFrame + first.Frames - 1].Position - copy.Frames[first.FirstFrame].Position;
  return span > 0 ? static_cast<double>(first.Frames - 1) / span : 0;
}

// Places a segment found after damage: where it agrees with the other copy, looked for
// around where the time since the copy's first segment puts it (when that segment began
// the copy) and around where its end puts it; else by its end when it runs to the end of
// its copy.
void PlaceLaterRun(Layout& layout, const CopyFrames& copy, const Run* first, const Run& run, bool last,
                   std::size_t length) {
  std::optional<std::ptrdiff_t> endOffset;
  if (last && copy.EndsAtGap) {
    // The closing pulse may have made one frame more after the checksum.
    const auto plain = static_cast<std::ptrdiff_t>(length) - static_cast<std::ptrdiff_t>(run.Frames);
    endOffset =
        layout.Compare(run, plain + 1).Share() > layout.Compare(run, plain).Share() ? plain + 1 : plain;
    const Frame& closing = copy.Frames[run.FirstFrame + run.Frames - 1];
    if (layout.Compare(run, plain).Compared < Rules().Copies.MinCompared &&
        (closing.Value == 0x00 || closing.Value == 0x80))
      endOffset = plain + 1;
  }
  std::optional<std::ptrdiff_t> best;
  Agreement bestAgreement;
  const auto searchAround = [&](std::ptrdiff_t estimate, std::ptrdiff_t slack) {
    for (std::ptrdiff_t offset = estimate - slack; offset <= estimate + slack; ++offset) {
      const Agreement agreement = layout.Compare(run, offset);
      if (agreement.Equal > bestAgreement.Equal) {
        best = offset;
        bestAgreement = agreement;
      }
    }
  };
  if (const double rate = first ? FramesPerSample(copy, *first) : 0; rate > 0) {
    const double elapsed = copy.Frames[run.FirstFrame].Position - copy.Frames[first->FirstFrame].Position;
    const auto estimate = static_cast<std::ptrdiff_t>(std::lround(elapsed * rate));
    searchAround(estimate, Rules().Copies.SlackBytes +
                               static_cast<std::ptrdiff_t>(Rules().Copies.TimeSlack * std::abs(estimate)));
  }
  if (endOffset) searchAround(*endOffset, Rules().Copies.SlackBytes);
  if (best && bestAgreement.Compared >= Rules().Copies.MinComparedByContent &&
      bestAgreement.Share() >= Rules().Copies.ContentAgreement) {
    layout.Place(run, *best);
    return;
  }
  if (!endOffset) return;
  const Agreement atEnd = layout.Compare(run, *endOffset);
  if ((atEnd.Compared >= Rules().Copies.MinCompared && atEnd.Share() < Rules().Copies.LeastAgreement) ||
      !LooksLikeData(copy, run))
    return;
  layout.Place(run, *endOffset);
}

}  // namespace

BlockLayout AlignCopies(const CopyFrames& first, const CopyFrames* second,
                        std::optional<std::size_t> blockBytes) {
  const std::vector<Run> firstRuns = RunsOf(first, 0);
  const std::vector<Run> secondRuns = second ? RunsOf(*second, 1) : std::vector<Run>{};
  // A copy whose beginning was lost has no segment that begins it.
  const auto beginsTheCopy = [](const std::vector<Run>& runs) {
    return !runs.empty() && runs.front().Segment == 0 ? &runs.front() : nullptr;
  };
  const Run* firstBegins = beginsTheCopy(firstRuns);
  const Run* secondBegins = beginsTheCopy(secondRuns);
  std::size_t length = kChecksumBytes;
  if (blockBytes)
    length = *blockBytes;
  else if (firstBegins)
    length = LengthFromFrames(first, *firstBegins);
  else if (secondBegins)
    length = LengthFromFrames(*second, *secondBegins);

  const CopyFrames* copies[2] = {&first, second};
  Layout layout(length, copies);
  bool secondDisagrees = false;
  if (firstBegins) layout.Place(*firstBegins, 0);
  if (secondBegins) {
    const Run& run = *secondBegins;
    std::ptrdiff_t offset = 0;
    Agreement best = layout.Compare(run, 0);
    for (const std::ptrdiff_t shift : {1, -1}) {
      const Agreement agreement = layout.Compare(run, shift);
      if (agreement.Equal > best.Equal) {
        best = agreement;
        offset = shift;
      }
    }
    const bool agrees =
        best.Compared < Rules().Copies.MinCompared || best.Share() >= Rules().Copies.LeastAgreement;
    if (LooksLikeData(*second, run)) {
      if (agrees)
        layout.Place(run, offset);
      else
        secondDisagrees = true;
    }
  }
  // Segments after damage only where a length is known: without one, the block is what
  // the first segments hold.
  if (blockBytes) {
    for (std::size_t r = firstBegins ? 1 : 0; r < firstRuns.size(); ++r)
      PlaceLaterRun(layout, first, firstBegins, firstRuns[r], r + 1 == firstRuns.size(), length);
    for (std::size_t r = secondBegins ? 1 : 0; r < secondRuns.size(); ++r)
      PlaceLaterRun(layout, *second, secondBegins, secondRuns[r], r + 1 == secondRuns.size(), length);
  }
  BlockLayout result = layout.Take();
  result.LengthKnown = blockBytes.has_value();
  result.SecondDisagrees = secondDisagrees;
  return result;
}

}  // namespace tapirex::recovery
