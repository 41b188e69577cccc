#include "recovery/pulse_plausibility.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recovery/margin_spread.h"
#include "recovery/order_statistics.h"
#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// What is left of the margin of a pulse that damage may have turned: just weak.
float SuspectMargin() {
  return Rules().Verdict.SuspectShare * static_cast<float>(Rules().Verdict.WeakMargin);
}

// One pulse of a copy: a frame's start pulse (bit -1) or one of its bits.
struct PulseRef {
  std::size_t Frame = 0;
  int Bit = -1;
};

float& MarginOf(CopyFrames& copy, const PulseRef& pulse) {
  Frame& frame = copy.Frames[pulse.Frame];
  return pulse.Bit < 0 ? frame.Start : frame.Bits[static_cast<std::size_t>(pulse.Bit)];
}

// For each value, the median of the `context` values either side of it (fewer at the ends),
// itself left out. Where the whole window fits, it is kept sorted as it slides one value at
// a time, so that each median costs a few moves rather than a selection.
std::vector<float> MediansAround(const std::vector<float>& values, std::size_t context) {
  const std::size_t count = values.size();
  std::vector<float> middles(count, 0.0f);
  if (context == 0) return middles;
  std::vector<float> around;
  const auto alone = [&](std::size_t p) {
    around.clear();
    const std::size_t first = p >= context ? p - context : 0;
    for (std::size_t q = first; q < std::min(count, p + context + 1); ++q)
      if (q != p) around.push_back(values[q]);
    if (!around.empty()) middles[p] = Median(around);
  };
  if (count < 2 * context + 1) {
    for (std::size_t p = 0; p < count; ++p) alone(p);
    return middles;
  }
  for (std::size_t p = 0; p < context; ++p) {
    alone(p);
    alone(count - 1 - p);
  }
  // The window is short: counting beats searching it.
  const auto below = [](const std::vector<float>& sorted, float value) {
    std::size_t n = 0;
    for (const float x : sorted) n += x < value ? 1 : 0;
    return n;
  };
  std::vector<float> window(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(2 * context + 1));
  std::sort(window.begin(), window.end());
  for (std::size_t p = context;; ++p) {
    // The 2 * context others sorted have their upper median at `context`: in the window
    // with this value still in, one further on when the value lies at or below it.
    middles[p] = window[below(window, values[p]) <= context ? context + 1 : context];
    if (p + context + 1 >= count) break;
    window.erase(window.begin() + static_cast<std::ptrdiff_t>(below(window, values[p - context])));
    const float entering = values[p + context + 1];
    std::size_t at = 0;
    for (const float x : window) at += x <= entering ? 1 : 0;
    window.insert(window.begin() + static_cast<std::ptrdiff_t>(at), entering);
  }
  return middles;
}

}  // namespace

void WeakenBesideMalformedPulses(CopyFrames& copy) {
  std::vector<float> margins;
  for (const Frame& frame : copy.Frames) {
    margins.push_back(frame.Start);
    margins.insert(margins.end(), frame.Bits.begin(), frame.Bits.end());
  }
  const double limit =
      std::max(Rules().Verdict.MalformedExcess, Rules().Verdict.MalformedSpreads * MarginSpread(margins));

  // The pulses in tape order; a new segment, or a frame that does not follow its
  // predecessor, has no neighbour before it.
  std::vector<PulseRef> pulses;
  std::vector<bool> followsPrevious;
  for (std::size_t f = 0; f < copy.Frames.size(); ++f)
    for (int bit = -1; bit < 8; ++bit) {
      followsPrevious.push_back(bit >= 0 || (f > 0 && copy.Frames[f].Segment == copy.Frames[f - 1].Segment));
      pulses.push_back({f, bit});
    }
  // How much longer (above 0) or shorter than its nominal period each pulse was, in the
  // margin's units. Wow and speed move a run of pulses alike; a moved edge moves one pulse
  // against its neighbours.
  std::vector<float> deviations;
  for (const PulseRef& pulse : pulses) {
    const float margin = MarginOf(copy, pulse);
    deviations.push_back(margin >= 0 ? margin - 1 : margin + 1);
  }
  std::vector<bool> malformed(pulses.size(), false);
  std::vector<bool> lostStep(pulses.size(), false);
  const std::vector<float> middles = MediansAround(deviations, Rules().Verdict.MalformedContext);
  for (std::size_t p = 0; p < pulses.size(); ++p) {
    if (pulses.size() < 2 || Rules().Verdict.MalformedContext == 0) continue;  // no neighbours
    const float middle = middles[p];
    // Only beyond its own period: a pulse that strayed towards the boundary is weak by
    // itself, and a neighbour it moved strays with it.
    const double beyond = MarginOf(copy, pulses[p]) >= 0 ? deviations[p] - middle : middle - deviations[p];
    malformed[p] = beyond > limit;
    lostStep[p] = beyond > Rules().Verdict.LostStepLimits * limit;
  }
  // Between two malformed pulses a frame or less apart lies a burst: nothing there stands.
  // So after a pulse that strayed so far that an edge was lost or added rather than moved:
  // the edges after it were cut afresh.
  std::vector<bool> inBurst(pulses.size(), false);
  for (std::size_t p = 0, last = pulses.size(); p < pulses.size(); ++p) {
    if (!malformed[p]) continue;
    if (last < p && p - last <= Rules().Verdict.BurstPulses)
      for (std::size_t q = last; q <= p; ++q) inBurst[q] = true;
    if (lostStep[p])
      for (std::size_t q = p + 1;
           q < std::min(pulses.size(), p + 1 + Rules().Verdict.BurstPulses) && followsPrevious[q]; ++q)
        inBurst[q] = true;
    last = p;
  }
  // Outside a burst the malformed pulse itself went further its own way, so its decision
  // stands. A pulse beside it that was pulled towards the boundary (the edge they share
  // moved its way) may have turned: it becomes weak, not sure enough to overrule the other
  // copy, and among the bits a repair weighs.
  for (std::size_t p = 0; p < pulses.size(); ++p) {
    const bool beside = (p > 0 && followsPrevious[p] && malformed[p - 1]) ||
                        (p + 1 < pulses.size() && followsPrevious[p + 1] && malformed[p + 1]);
    float& margin = MarginOf(copy, pulses[p]);
    const bool pulled = beside && !malformed[p] && std::abs(margin) < Rules().Verdict.PulledMargin;
    if (inBurst[p] || pulled) margin = std::copysign(std::min(std::abs(margin), SuspectMargin()), margin);
  }
}

}  // namespace tapirex::recovery
