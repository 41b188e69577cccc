// The gap after a copy is a steady run of shorts; noise makes runs of shorts too, but of
// scattered lengths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/copy_gap.h"

namespace tapirex::recovery {
namespace {

constexpr double kShort = 12;
constexpr double kLong = 23;

struct GapCase {
  std::string Name;
  std::vector<double> Scales;  // of the short period, one per pulse
  std::size_t Steady;
};

std::vector<double> Repeated(std::vector<double> pattern, std::size_t times) {
  std::vector<double> scales;
  for (std::size_t i = 0; i < times; ++i) scales.insert(scales.end(), pattern.begin(), pattern.end());
  return scales;
}

std::vector<double> Then(std::vector<double> first, const std::vector<double>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class CopyGapTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(CopyGapTest, CountsTheSteadyShorts) {
  std::vector<double> edges{0};
  for (const double scale : GetParam().Scales) edges.push_back(edges.back() + scale * kShort);
  for (int i = 0; i < 5; ++i) edges.push_back(edges.back() + kLong);
  const PulseTrain train(edges);
  EXPECT_EQ(CountSteadyShorts(train, 0, {kShort, kLong, 0}), GetParam().Steady);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyGapTest,
    ::testing::Values(
        GapCase{"Steady", std::vector<double>(40, 1.0), 40},
        // A tenth either way is within a leader's tolerance.
        GapCase{"WithinTolerance", Repeated({0.9, 1.1}, 20), 40},
        GapCase{"Scattered", Repeated({0.6, 1.0, 1.4}, 12), 1},
        // The longest steady stretch counts, wherever in the run it lies.
        GapCase{"SteadyAfterNoise", Then(Repeated({1.3, 0.6}, 5), std::vector<double>(20, 1.0)), 20},
        // A long pulse ends the run, whatever follows it.
        GapCase{"EndsAtALong", Then(std::vector<double>(10, 1.0), Then({2.0}, std::vector<double>(30, 1.0))),
                10},
        GapCase{"NoShorts", {}, 0}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
