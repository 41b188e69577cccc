// The tape's speed followed pulse by pulse: the scale moves by its weight of each error,
// the slope learns the ramp, and neither runs away on odd pulses.

#include <gtest/gtest.h>

#include <cmath>

#include "recovery/speed_tracker.h"

namespace tapirex::recovery {
namespace {

TEST(SpeedTracker, APulseAsExpectedChangesNothing) {
  SpeedTracker tracker(0.2, 0.01);
  EXPECT_DOUBLE_EQ(tracker.Learn(1.0, 20), 1.0);
  EXPECT_DOUBLE_EQ(tracker.Slope(), 0.0);
  EXPECT_DOUBLE_EQ(tracker.Pass(1000), 1.0);
}

TEST(SpeedTracker, TheScaleMovesByItsWeightOfTheError) {
  SpeedTracker tracker(0.25, 0.01);
  // A pulse 10 % long moves the periods by a quarter of that, on the logarithm.
  EXPECT_NEAR(tracker.Learn(1.1, 20), std::exp(0.25 * std::log(1.1)), 1e-12);
  EXPECT_NEAR(tracker.Slope(), 0.01 * std::log(1.1) / 20, 1e-12);
  EXPECT_NEAR(tracker.Pass(100), std::exp(tracker.Slope() * 100), 1e-12);
}

// However wild the pulses, the slope stays within what a tape does: 0.5 % per sample.
TEST(SpeedTracker, TheSlopeIsBounded) {
  SpeedTracker tracker(0.2, 1.0);
  for (int i = 0; i < 10; ++i) tracker.Learn(3.0, 1);
  EXPECT_DOUBLE_EQ(tracker.Slope(), 0.005);
  for (int i = 0; i < 10; ++i) tracker.Learn(0.2, 1);
  EXPECT_DOUBLE_EQ(tracker.Slope(), -0.005);
  tracker.SetSlope(0.001);
  EXPECT_DOUBLE_EQ(tracker.Slope(), 0.001);
}

// A speed that rises steadily: with the slope learned, the follower keeps up with the ramp
// instead of trailing it by its weight's worth of pulses.
TEST(SpeedTracker, TheSlopeKeepsUpWithARamp) {
  const auto followError = [](double slopeWeight) {
    SpeedTracker tracker(0.1, slopeWeight);
    double scale = 1;
    double speed = 1;
    double error = 0;
    for (int pulse = 0; pulse < 2000; ++pulse) {
      const double period = 20 * speed;
      error = std::abs(std::log(period / (20 * scale)));
      scale *= tracker.Learn(period / (20 * scale), period);
      scale *= tracker.Pass(period);
      speed *= std::exp(2e-5 * period);
    }
    return error;
  };
  EXPECT_GT(followError(0), 3e-3);
  EXPECT_LT(followError(0.02), 3e-4);
}

}  // namespace
}  // namespace tapirex::recovery
