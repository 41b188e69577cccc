// How far a copy's margins stray: what every pulse shares counts, single places do not.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "recovery/margin_spread.h"

namespace tapirex::recovery {
namespace {

struct SpreadCase {
  std::string Name;
  std::vector<float> Margins;
  float Spread;
};

std::vector<float> Levels(std::initializer_list<std::pair<std::size_t, float>> levels) {
  std::vector<float> margins;
  for (const auto& [count, margin] : levels) margins.insert(margins.end(), count, margin);
  return margins;
}

std::vector<float> Mixed(std::size_t count, float usual, std::size_t others, float other) {
  std::vector<float> margins(count, usual);
  for (std::size_t i = 0; i < others; ++i) margins[i * count / others] = other;
  return margins;
}

class MarginSpreadTest : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(MarginSpreadTest, IsWhatNineteenInTwentyPulsesStayWithin) {
  EXPECT_FLOAT_EQ(MarginSpread(GetParam().Margins), GetParam().Spread);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarginSpreadTest,
    ::testing::Values(SpreadCase{"Empty", {}, 0}, SpreadCase{"AllAlike", std::vector<float>(50, 0.8f), 0},
                      // The sign is the bit, not how sure it is.
                      SpreadCase{"BothSigns", {1, -1, 1, -1, 1, -1, 1, -1}, 0},
                      // Three pulses in a hundred far off: damage, not roughness.
                      SpreadCase{"AFewOutliers", Mixed(100, 1.0f, 3, 3.0f), 0},
                      // One in ten off by half: the roughness of the whole tape.
                      SpreadCase{"OneInTen", Mixed(100, 1.0f, 10, 0.5f), 0.5f},
                      // Measured from the usual size, the median, not from the nominal 1.
                      SpreadCase{"UsualSizeNotOne", Mixed(101, 0.6f, 20, 0.9f), 0.3f},
                      // The median is the usual size, not any other share.
                      SpreadCase{"UsualIsTheMedian", Levels({{45, 0.5f}, {10, 1.0f}, {46, 1.1f}}), 0.5f}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
