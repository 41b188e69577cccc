// The runs every stage asks of a pulse train: a run of shorts, the steady part of one (the
// gap after a copy, which noise is not), and where a tape mark begins.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/pulse_runs.h"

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

class SteadyShortsTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(SteadyShortsTest, CountsTheSteadyShorts) {
  std::vector<double> edges{0};
  for (const double scale : GetParam().Scales) edges.push_back(edges.back() + scale * kShort);
  for (int i = 0; i < 5; ++i) edges.push_back(edges.back() + kLong);
  const PulseTrain train(edges);
  EXPECT_EQ(CountSteadyShorts(train, 0, {kShort, kLong, 0}), GetParam().Steady);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SteadyShortsTest,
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

namespace tapirex::recovery {
namespace {

std::vector<double> EdgesOf(const std::vector<double>& periods) {
  std::vector<double> edges{0};
  for (const double period : periods) edges.push_back(edges.back() + period);
  return edges;
}

std::vector<double> Times(std::size_t n, double period) { return std::vector<double>(n, period); }

struct ShortRunCase {
  std::string Name;
  std::vector<double> Periods;
  std::size_t Run;
};

class ShortRunTest : public ::testing::TestWithParam<ShortRunCase> {};

TEST_P(ShortRunTest, CountsTheShortsFromTheFirstPulse) {
  const std::vector<double> edges = EdgesOf(GetParam().Periods);
  EXPECT_EQ(CountShortRun(PulseTrain(edges), 0, {kShort, kLong, 0}), GetParam().Run);
}

// The boundary lies halfway between a short and a long (17.5 samples); a sliver below
// 0.55 of a short is no pulse of the tape and ends the run as a long does.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortRunTest,
    ::testing::Values(ShortRunCase{"UpToALong", Then(Times(7, kShort), {kLong, kShort}), 7},
                      ShortRunCase{"ToTheEndOfTheTrain", Times(9, kShort), 9},
                      ShortRunCase{"JustBelowTheBoundary", Then(Times(3, 17.4), {17.6}), 3},
                      ShortRunCase{"ASliverEndsIt", Then(Times(4, kShort), {6.5, kShort}), 4},
                      ShortRunCase{"JustAboveASliver", Then(Times(4, kShort), {6.7, kShort}), 6},
                      ShortRunCase{"LongFirst", {kLong, kShort}, 0}),
    [](const auto& info) { return info.param.Name; });

struct MarkCase {
  std::string Name;
  std::vector<double> Periods;  // from where the mark should begin
  bool Begins;
};

class MarkBeginsTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkBeginsTest, TellsAMarkFromOtherRuns) {
  const std::vector<double> edges = EdgesOf(GetParam().Periods);
  EXPECT_EQ(MarkBeginsAt(PulseTrain(edges), 0, {kShort, kLong, 0}), GetParam().Begins);
}

std::vector<double> MarkOf(std::size_t longs, std::size_t shorts) {
  return Then(Then(Times(longs, kLong), Times(shorts, kShort)), {kLong, kLong});
}

// A mark needs 10 longs and then 12 shorts; a long split by noise into a sliver and the
// rest is still one long.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkBeginsTest,
    ::testing::Values(
        MarkCase{"BodyMark", MarkOf(20, 20), true}, MarkCase{"HeaderMark", MarkOf(40, 40), true},
        MarkCase{"FewestLongsAndShorts", MarkOf(10, 12), true},
        MarkCase{"OneLongTooFew", MarkOf(9, 20), false}, MarkCase{"OneShortTooFew", MarkOf(20, 11), false},
        MarkCase{"SplitLong", Then(Then(Times(4, kLong), {3, kLong - 3}), MarkOf(15, 20)), true},
        MarkCase{"Silence", Then({400}, MarkOf(20, 20)), false},
        MarkCase{"ShortsOnly", Times(60, kShort), false}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
