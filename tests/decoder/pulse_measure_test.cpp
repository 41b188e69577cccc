#include <gtest/gtest.h>

#include <vector>

#include "decoder/pulse_measure.h"
#include "recording_report.h"

namespace tapirex::decoder {
namespace {

// Runs one measuring step per sample of `samples` (the first only becomes PrevSample, as
// after a pass's reset state) and returns the width of the first completed pulse.
struct StepBench {
  state::Module1 Module;
  testing::RecordingReport Report;
  std::int32_t ErrorPosition = 0;
  DecodeRun Run{Module, Report, ErrorPosition};

  explicit StepBench(std::vector<std::uint8_t> samples, double threshold = 120, bool invert = false) {
    Module.WaveData = std::move(samples);
    Run.Threshold = threshold;
    Run.Invert = invert;
  }

  template <typename Step>
  std::vector<PulseStep> Steps(Step step) {
    std::vector<PulseStep> outcomes;
    for (Run.SampleOffset = 0; FetchSample(Run); ++Run.SampleOffset) {
      if (Run.SampleOffset > 0) outcomes.push_back(step(Run));
      if (!outcomes.empty() && outcomes.back() == PulseStep::PulseComplete) break;
      Run.PrevSample = static_cast<float>(Run.Sample);
    }
    return outcomes;
  }
};

TEST(MeasurePulse, WidthIsFractionalStartPlusSamplesBelow) {
  StepBench bench({130, 100, 90, 110, 125});
  const auto steps = bench.Steps(MeasurePulse);
  ASSERT_EQ(steps.back(), PulseStep::PulseComplete);
  EXPECT_FLOAT_EQ(bench.Run.PulseWidth, static_cast<float>(20.0 / 30.0) + 3);
}

TEST(CountPulse, CountsWholeSamplesOnly) {
  StepBench bench({130, 100, 90, 110, 125});
  bench.Steps(CountPulse);
  EXPECT_EQ(bench.Run.PulseWidth, 3);
}

TEST(MeasurePulse, EdgeCasesOfTheFractionalStart) {
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> Samples;
    float Width;
  };
  const Case cases[] = {
      {"sample equal to the threshold is not below it", {130, 120, 120, 100, 120}, 1 + 1},
      {"previous sample on the threshold gives exactly n + 1", {120, 100, 100, 130}, 1 + 2},
      {"equal first samples below start at exactly 1", {100, 100, 100, 130}, 1 + 1},
      {"starting below: 119 then 118 gives a fraction of 2", {119, 118, 130}, 2 + 1},
  };
  for (const Case& c : cases) {
    StepBench bench(c.Samples);
    const auto steps = bench.Steps(MeasurePulse);
    ASSERT_FALSE(steps.empty()) << c.Name;
    EXPECT_EQ(steps.back(), PulseStep::PulseComplete) << c.Name;
    EXPECT_FLOAT_EQ(bench.Run.PulseWidth, c.Width) << c.Name;
  }
}

TEST(MeasurePulse, NegativeFractionCancelsTheFirstSample) {
  // 110 then 115, both below: the fraction is -1, so the width is 0 after the step and the
  // next sample below computes a fresh fraction.
  StepBench bench({110, 115, 100, 130});
  bench.Run.SampleOffset = 0;
  FetchSample(bench.Run);
  bench.Run.PrevSample = static_cast<float>(bench.Run.Sample);
  bench.Run.SampleOffset = 1;
  FetchSample(bench.Run);
  EXPECT_EQ(MeasurePulse(bench.Run), PulseStep::InPulse);
  EXPECT_EQ(bench.Run.PulseWidth, 0);
  bench.Run.PrevSample = 115;
  bench.Run.SampleOffset = 2;
  FetchSample(bench.Run);
  MeasurePulse(bench.Run);
  EXPECT_FLOAT_EQ(bench.Run.PulseWidth, static_cast<float>(20.0 / 15.0) + 1);
}

TEST(FetchSample, InvertsAndNeverReadsOutsideTheBuffer) {
  StepBench bench({0, 255}, 120, /*invert=*/true);
  bench.Run.SampleOffset = 0;
  ASSERT_TRUE(FetchSample(bench.Run));
  EXPECT_EQ(bench.Run.Sample, 255);
  bench.Run.SampleOffset = 1;
  ASSERT_TRUE(FetchSample(bench.Run));
  EXPECT_EQ(bench.Run.Sample, 0);
  bench.Run.SampleOffset = 2;
  EXPECT_FALSE(FetchSample(bench.Run));
  bench.Run.SelStart = -1;
  bench.Run.SampleOffset = 0;
  EXPECT_FALSE(FetchSample(bench.Run));
}

}  // namespace
}  // namespace tapirex::decoder
