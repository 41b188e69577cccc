/*
 * Measures the longest row of evenly spaced pulses in a run of shorts, comparing each with a
 * reference that drifts along with the row.
 */
#include "recovery/copy_gap.h"

#include <algorithm>
#include <cmath>

#include "recovery/block_finder.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {

std::size_t CountSteadyShorts(const PulseTrain& train, std::size_t k, const PulseTiming& timing) {
  const std::size_t shorts = CountShortRun(train, k, timing);
  std::size_t most = 0;
  std::size_t steady = 0;
  double reference = 0;
  for (std::size_t j = k; j < k + shorts; ++j) {
    const double period = train.Period(j);
    // A row's first pulse has no reference yet; testing `steady` first avoids dividing by 0.
    if (steady > 0 && std::abs(period / reference - 1) <= kLeaderTolerance) {
      reference += (period - reference) * kTrackingWeight;
      ++steady;
    } else {
      reference = period;
      steady = 1;
    }
    most = std::max(most, steady);
  }
  return most;
}

}  // namespace tapirex::recovery
