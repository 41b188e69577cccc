// Fast recordings are read again at the working rate: the step that takes them there, the
// filter that keeps the tape's band and takes out what would fold into it, and a block read
// from its likeliest sequence at 192 kHz as well as at 48 kHz for about the same work.

#include "recovery/working_rate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "recovery/block_finder.h"
#include "recovery/edge_finder.h"
#include "recovery/reading_order.h"
#include "recovery/sequence_detector.h"
#include "sharp_tape.h"
#include "tape_channel.h"

namespace tapirex::recovery {
namespace {

TEST(WorkingRateTest, FastRecordingsAreTakenDownByAWholeStep) {
  const struct {
    int Rate;
    int Step;
  } cases[] = {{8000, 1},  {44100, 1}, {48000, 1},  {88199, 1},
               {88200, 2}, {96000, 2}, {192000, 4}, {384000, 8}};
  for (const auto& c : cases) EXPECT_EQ(WorkingStep(c.Rate), c.Step) << c.Rate;
}

std::vector<float> Tone(double hertz, int rate, std::size_t count) {
  std::vector<float> tone(count);
  for (std::size_t i = 0; i < count; ++i)
    tone[i] =
        static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / rate));
  return tone;
}

TEST(WorkingRateTest, KeepsTheTapesBandInPlaceAndTakesOutWhatWouldFold) {
  constexpr int kRate = 192000;
  constexpr int kStep = 4;  // to 48 kHz
  const struct {
    double Hertz;
    double LeastGain;
    double MostGain;
  } cases[] = {
      {500, 0.99, 1.01}, {3000, 0.99, 1.01}, {9000, 0.99, 1.01}, {30000, 0, 0.01}, {60000, 0, 0.001}};
  for (const auto& c : cases) {
    const std::vector<float> tone = Tone(c.Hertz, kRate, 40000);
    const std::vector<float> slower = Decimate(std::span<const float>(tone), kStep);
    ASSERT_EQ(slower.size(), tone.size() / kStep);
    // Away from the ends, sample j stands where sample j * step did, undelayed.
    double most = 0;
    double error = 0;
    for (std::size_t j = 1000; j + 1000 < slower.size(); ++j) {
      most = std::max(most, std::abs(static_cast<double>(slower[j])));
      error = std::max(error, static_cast<double>(std::abs(slower[j] - tone[j * kStep])));
    }
    EXPECT_GE(most / 0.5, c.LeastGain) << c.Hertz;
    EXPECT_LE(most / 0.5, c.MostGain) << c.Hertz;
    if (c.LeastGain > 0) {
      EXPECT_LT(error, 0.01) << c.Hertz;
    }
  }
}

TEST(WorkingRateTest, EndsRepeatAndBytesBecomeFloats) {
  const std::vector<std::uint8_t> bytes(1001, 192);  // half of full scale, up to the last sample
  for (const int step : {1, 2, 4}) {
    const std::vector<float> slower = Decimate(std::span<const std::uint8_t>(bytes), step);
    ASSERT_EQ(slower.size(),
              (bytes.size() + static_cast<std::size_t>(step) - 1) / static_cast<std::size_t>(step));
    for (const float value : slower) EXPECT_NEAR(value, 0.5f, 1e-5f) << step;
  }
  const std::vector<float> odd{0.25f, std::nanf(""), -0.5f};
  EXPECT_EQ(Decimate(std::span<const float>(odd), 1), (std::vector<float>{0.25f, 0.0f, -0.5f}));
}

// The body of a one-copy tape read from its likeliest sequence alone, at `rate`: where it
// starts, how it reads, and how many samples the sequence's reader took.
struct SequenceRead {
  BlockResult Body;
  std::uint64_t Decided = 0;
};

SequenceRead ReadBodyFromTheSequence(int rate) {
  const std::vector<std::uint8_t> body = testing::PseudoRandomBytes(256, 7);
  testing::SharpTape tape;
  tape.Block(testing::HeaderBytes({'R', 'A', 'T', 'E'}, 256), true, 1).Block(body, false, 1).Silence(2e5);
  testing::Channel channel;
  channel.Rate = rate;
  channel.SnrDb = 14;
  const std::vector<float> samples = testing::Play(tape, channel);
  const EdgeTimes edges = FindEdges(samples, rate);
  const std::array<PulseTrain, 2> trains{PulseTrain(edges.Rising), PulseTrain(edges.Falling)};
  const std::vector<BlockLocation> blocks = FindBlocks(trains[kRising], rate);
  SequenceRead read;
  if (blocks.size() != 2) {
    ADD_FAILURE() << rate << ": " << blocks.size() << " blocks";
    return read;
  }
  TapeBlock block;
  block.Found[kRising] = blocks[1];
  const std::uint64_t before = SequenceSamplesDecided();
  const BlockReading sequence[] = {{kRising, PulseReading::Sequence}};
  read.Body = ReadBlockInTurn(std::span<const float>(samples), rate, trains, block, {256, true}, sequence);
  read.Decided = SequenceSamplesDecided() - before;
  return read;
}

TEST(WorkingRateTest, TheSequenceReadsAFastRecordingAsWellForAboutTheSameWork) {
  const SequenceRead usual = ReadBodyFromTheSequence(48000);
  const SequenceRead fast = ReadBodyFromTheSequence(192000);
  for (const SequenceRead* read : {&usual, &fast}) {
    EXPECT_TRUE(read->Body.Verified());
    EXPECT_EQ(read->Body.Reading, PulseReading::Sequence);
  }
  EXPECT_EQ(fast.Body.Data, usual.Body.Data);
  // The same tape second, the same pulse within a tenth of a short one.
  EXPECT_NEAR(fast.Body.Place.FirstCopy.Start / 192000, usual.Body.Place.FirstCopy.Start / 48000, 25e-6);
  EXPECT_GT(usual.Decided, 0u);
  EXPECT_LE(static_cast<double>(fast.Decided), 1.05 * static_cast<double>(usual.Decided));
}

}  // namespace
}  // namespace tapirex::recovery
