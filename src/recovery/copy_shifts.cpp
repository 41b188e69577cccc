#include "recovery/copy_shifts.h"

#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// The move must hold over a frame's pulses at least.
constexpr int kLeastMovedPulses = kBitsPerFrame;

// The frame of copy `c` at byte `b` when it was read in step.
const Frame* InStepFrame(const BlockLayout& layout, const CopyFrames& copy, std::size_t c, std::size_t b) {
  const int index = layout.FrameAt[b][c];
  if (index < 0 || static_cast<std::size_t>(index) >= copy.Frames.size()) return nullptr;
  const Frame& frame = copy.Frames[static_cast<std::size_t>(index)];
  return frame.Slipped ? nullptr : &frame;
}

// The pulses of the frames from byte `first` to `last`, long as true: each start pulse, then
// the bits, most significant first.
std::vector<bool> PulsesOf(const BlockLayout& layout, const CopyFrames& copy, std::size_t c,
                           std::size_t first, std::size_t last) {
  std::vector<bool> pulses;
  for (std::size_t b = first; b <= last; ++b) {
    pulses.push_back(true);
    const std::uint8_t value = InStepFrame(layout, copy, c, b)->Value;
    for (int bit = 7; bit >= 0; --bit) pulses.push_back((value >> bit & 1) != 0);
  }
  return pulses;
}

// Whether `a` is `b` but over a stretch of at least kLeastMovedPulses, where it is `b`
// moved by `shift` pulses, with at most Copies.MostMismatches pulses differing all told.
bool MovedStretch(const std::vector<bool>& a, const std::vector<bool>& b, int shift) {
  const std::size_t n = a.size();
  // Mismatches before each pulse, laid side by side and moved.
  std::vector<int> side(n + 1, 0);
  std::vector<int> moved(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const auto other = static_cast<std::ptrdiff_t>(k) + shift;
    const bool movedMatch =
        other >= 0 && static_cast<std::size_t>(other) < n && a[k] == b[static_cast<std::size_t>(other)];
    side[k + 1] = side[k] + (a[k] != b[k] ? 1 : 0);
    moved[k + 1] = moved[k] + (movedMatch ? 0 : 1);
  }
  for (std::size_t from = 0; from < n; ++from)
    for (std::size_t to = from + static_cast<std::size_t>(kLeastMovedPulses); to <= n; ++to) {
      const int mismatches = side[from] + (moved[to] - moved[from]) + (side[n] - side[to]);
      if (mismatches <= Rules().Copies.MostMismatches &&
          side[to] - side[from] >= Rules().Copies.LeastExplained)
        return true;
    }
  return false;
}

}  // namespace

std::vector<ShiftedStretch> FindShiftedStretches(const BlockLayout& layout, const CopyFrames& first,
                                                 const CopyFrames& second) {
  const auto bothInStep = [&](std::size_t b) {
    return InStepFrame(layout, first, 0, b) && InStepFrame(layout, second, 1, b);
  };
  const auto differ = [&](std::size_t b) {
    return bothInStep(b) &&
           InStepFrame(layout, first, 0, b)->Value != InStepFrame(layout, second, 1, b)->Value;
  };
  std::vector<ShiftedStretch> stretches;
  const std::size_t n = layout.FrameAt.size();
  for (std::size_t b = 0; b < n;) {
    if (!differ(b)) {
      ++b;
      continue;
    }
    std::size_t last = b;
    while (last + 1 < n && differ(last + 1)) ++last;
    // The bytes either side, read alike, hold the pulses just before and after the move.
    const std::size_t from = b > 0 && bothInStep(b - 1) ? b - 1 : b;
    const std::size_t to = last + 1 < n && bothInStep(last + 1) ? last + 1 : last;
    if (last - b + 1 <= Rules().Copies.MostShiftedBytes) {
      const std::vector<bool> a = PulsesOf(layout, first, 0, from, to);
      const std::vector<bool> other = PulsesOf(layout, second, 1, from, to);
      if (MovedStretch(a, other, 1) || MovedStretch(a, other, -1)) stretches.push_back({b, last});
    }
    b = last + 1;
  }
  return stretches;
}

}  // namespace tapirex::recovery
