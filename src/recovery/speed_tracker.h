#pragma once

#include <algorithm>
#include <cmath>

#include "recovery/recovery_rules.h"

namespace tapirex::recovery {

// The tape's speed as the pulses show it, followed pulse by pulse: a scale on the periods
// and how fast it changes. Flutter of several hertz moves the speed by a per cent or more
// from one pulse to the next; a follower of the scale alone trails such a ramp by many per
// cent (its own weight's worth of pulses), one that also learns the ramp keeps up with it.
// The slope learns far more slowly than the scale, so that single odd pulses hardly bend
// it, and it is kept within what any tape does.
class SpeedTracker {
 public:
  SpeedTracker(double scaleWeight, double slopeWeight)
      : scaleWeight_(scaleWeight), slopeWeight_(slopeWeight) {}

  // The slope, as the change of the logarithm of the scale per sample.
  double Slope() const { return slope_; }
  void SetSlope(double slope) { slope_ = slope; }

  // A pulse lasted `ratio` times what the present scale expected: returns the factor by
  // which to scale the periods now, and learns the slope from it. `period` is how long the
  // pulse lasted, in samples.
  double Learn(double ratio, double period) {
    const double error = std::log(ratio);
    slope_ = std::clamp(slope_ + slopeWeight_ * error / period, -Rules().Blocks.MostSpeedSlope,
                        Rules().Blocks.MostSpeedSlope);
    return std::exp(scaleWeight_ * error);
  }

  // The factor by which the periods change over the next `samples` samples at the slope.
  double Pass(double samples) const { return std::exp(slope_ * samples); }

 private:
  double scaleWeight_;
  double slopeWeight_;
  double slope_ = 0;
};

}  // namespace tapirex::recovery
