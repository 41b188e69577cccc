// The equaliser fitted to a block's leader and mark: it brings the crossings of short and
// long pulses back to where they were written, and a scan reads with it what the channel
// turned too far for the readings of the recording as it stands.

#include "recovery/leader_equaliser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "cassette_channel.h"
#include "recovery/scan.h"
#include "sharp_tape.h"
#include "tape_channel.h"

namespace tapirex::recovery {
namespace {

using tape::PulseKind;
using testing::Biquad;

constexpr int kRate = 44100;
constexpr int kLeaderPulses = 256;

// Pulses as a machine writes them, each with where it begins (samples).
struct WrittenTape {
  std::vector<PulseKind> Kinds;
  std::vector<double> Starts;  // one more than Kinds: where the last ends
  std::vector<double> Samples;
};

// A leader, a body's mark and the long after it, then data: longs and shorts at random.
WrittenTape Write(tape::Family family, int rate) {
  const tape::FamilyTiming timing = tape::TimingOf(family);
  const tape::BlockGrammar grammar = tape::GrammarOf(family).Body;
  WrittenTape tape;
  tape.Kinds.assign(kLeaderPulses, PulseKind::Short);
  tape.Kinds.insert(tape.Kinds.end(), static_cast<std::size_t>(grammar.MarkLongs), PulseKind::Long);
  tape.Kinds.insert(tape.Kinds.end(), static_cast<std::size_t>(grammar.MarkShorts), PulseKind::Short);
  tape.Kinds.push_back(PulseKind::Long);
  std::mt19937 random(7);
  for (int k = 0; k < 600; ++k) tape.Kinds.push_back(random() % 2 == 0 ? PulseKind::Long : PulseKind::Short);
  double time = 0.02 * rate;
  tape.Samples.assign(static_cast<std::size_t>(time), 0.0);
  for (const PulseKind kind : tape.Kinds) {
    const tape::PulseTiming& pulse = kind == PulseKind::Long ? timing.Long : timing.Short;
    tape.Starts.push_back(time);
    const double middle = time + pulse.FirstHalfMicros * 1e-6 * rate;
    time += pulse.PeriodMicros() * 1e-6 * rate;
    while (static_cast<double>(tape.Samples.size()) < time)
      tape.Samples.push_back(static_cast<double>(tape.Samples.size()) < middle ? 1.0 : -1.0);
  }
  tape.Starts.push_back(time);
  tape.Samples.resize(tape.Samples.size() + static_cast<std::size_t>(0.02 * rate), 0.0);
  return tape;
}

// The rising centre crossings of `signal`, between samples.
std::vector<double> RisingCrossings(const std::vector<float>& signal) {
  std::vector<double> crossings;
  for (std::size_t n = 1; n < signal.size(); ++n)
    if (signal[n - 1] < 0 && signal[n] >= 0)
      crossings.push_back(static_cast<double>(n - 1) + signal[n - 1] / (signal[n - 1] - signal[n]));
  return crossings;
}

// How far (samples) the data pulses' rising crossings in `signal` lie from where they were
// written `delay` later, at the most.
double CrossingError(const std::vector<float>& signal, const WrittenTape& tape, std::size_t firstData,
                     double delay) {
  const std::vector<double> crossings = RisingCrossings(signal);
  double error = 0;
  for (std::size_t k = firstData; k + 1 < tape.Kinds.size(); ++k) {
    const double expected = tape.Starts[k] + delay;
    const auto after = std::lower_bound(crossings.begin(), crossings.end(), expected);
    double nearest = after == crossings.end() ? 1e9 : *after - expected;
    if (after != crossings.begin()) nearest = std::min(std::abs(nearest), expected - *(after - 1));
    error = std::max(error, std::abs(nearest));
  }
  return error;
}

struct Distortion {
  const char* Name;
  int AllPasses;
  double LowPassHertz;
};

// The tape through the distortion, and with noise at about 20 dB (`noisy`).
std::vector<float> Through(const WrittenTape& tape, const Distortion& distortion, int rate, bool noisy) {
  std::vector<Biquad> filters{Biquad::LowPass(3500, rate)};
  for (int k = 0; k < distortion.AllPasses; ++k) filters.push_back(Biquad::AllPass(1000, rate));
  if (distortion.LowPassHertz > 0) filters.push_back(Biquad::LowPass(distortion.LowPassHertz, rate));
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 0.03);
  std::vector<float> out;
  out.reserve(tape.Samples.size());
  for (double x : tape.Samples) {
    for (Biquad& filter : filters) x = filter(x);
    out.push_back(static_cast<float>(0.3 * x + (noisy ? noise(random) : 0.0)));
  }
  return out;
}

TEST(LeaderEqualiser, BringsShortAndLongCrossingsBackTogether) {
  const Distortion distortions[] = {
      {"one all-pass", 1, 0},      {"two all-passes", 2, 0},      {"four all-passes", 4, 0},
      {"low-pass 1 kHz", 0, 1000}, {"low-pass 1.5 kHz", 0, 1500},
  };
  constexpr double kTolerance = 0.2;
  int distorted = 0;
  for (const tape::Family family : {tape::Family::Mz700, tape::Family::Mz80B}) {
    const WrittenTape tape = Write(family, kRate);
    const std::size_t firstData = tape.Kinds.size() - 600;
    for (const Distortion& distortion : distortions) {
      SCOPED_TRACE(std::string(tape::FamilyName(family)) + ", " + distortion.Name);
      // Measured on the channel without noise, fitted with it.
      const std::vector<float> clean = Through(tape, distortion, kRate, false);
      const std::vector<float> recorded = Through(tape, distortion, kRate, true);
      const std::vector<double> crossings = RisingCrossings(clean);
      KnownPulses known;
      known.Nominal = tape::TimingOf(family);
      // The leader where the recording's own crossings put it: late by the channel's delay.
      const auto firstLeader =
          std::lower_bound(crossings.begin(), crossings.end(), tape.Starts[kLeaderPulses / 2]) -
          crossings.begin();
      known.LeaderStarts.assign(crossings.begin() + firstLeader,
                                crossings.begin() + firstLeader + kLeaderPulses / 2);
      ASSERT_EQ(known.LeaderStarts.size(), kLeaderPulses / 2);
      known.Mark.assign(tape.Kinds.begin() + kLeaderPulses,
                        tape.Kinds.begin() + static_cast<std::ptrdiff_t>(firstData));
      const std::optional<Equaliser> equaliser = EstimateEqualiser(recorded, known, kRate);
      ASSERT_TRUE(equaliser);
      const double shortPeriod = tape::TimingOf(family).Short.PeriodMicros() * 1e-6 * kRate;
      EXPECT_NEAR(equaliser->ShortPeriod, shortPeriod, 0.01 * shortPeriod);
      double delay = 0;
      for (std::size_t i = 0; i < known.LeaderStarts.size(); ++i)
        delay += known.LeaderStarts[i] - tape.Starts[kLeaderPulses / 2 + i];
      delay /= static_cast<double>(known.LeaderStarts.size());
      const double before = CrossingError(clean, tape, firstData, delay);
      const double after = CrossingError(Equalise(clean, *equaliser), tape, firstData, delay);
      // A fifth of a short period is far within what the bits' thresholds allow; the channel
      // moves them further than that for most of these.
      if (before > kTolerance * shortPeriod) ++distorted;
      EXPECT_LE(after, kTolerance * shortPeriod) << "before: " << before;
    }
  }
  EXPECT_GE(distorted, 4);
}

// A recording whose channel turned the phase (first-order all-pass stages at 1 kHz) or took
// the treble, after the recorder's band limit and noise.
struct TurnedTape {
  const char* Name;
  tape::Family Family;
  int AllPasses;
  double LowPassHertz;
  double SnrDb;
  std::uint32_t Seed;
};

class TurnedTapeTest : public ::testing::TestWithParam<TurnedTape> {};

TEST_P(TurnedTapeTest, Verifies) {
  const TurnedTape& c = GetParam();
  const std::vector<std::uint8_t> body = testing::PseudoRandomBytes(512, c.Seed);
  const std::vector<std::uint8_t> name{'T', 'U', 'R', 'N', 'E', 'D'};
  testing::SharpTape tape(c.Family);
  tape.Block(testing::HeaderBytes(name, 512), true, 1).Block(body, false, 1);
  testing::Channel channel;
  channel.SnrDb = c.SnrDb;
  channel.Seed = c.Seed;
  std::vector<float> samples = testing::Play(tape, channel);
  std::vector<Biquad> filters;
  for (int k = 0; k < c.AllPasses; ++k) filters.push_back(Biquad::AllPass(1000, channel.Rate));
  if (c.LowPassHertz > 0) filters.push_back(Biquad::LowPass(c.LowPassHertz, channel.Rate));
  for (float& s : samples) {
    double x = s;
    for (Biquad& f : filters) x = f(x);
    s = static_cast<float>(x);
  }
  const ScanResult scan = ScanRecording(samples, channel.Rate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  EXPECT_TRUE(scan.Programs[0].Verified());
  ASSERT_TRUE(scan.Programs[0].Body);
  EXPECT_EQ(scan.Programs[0].Body->Data, body);
}

// Each fails to verify when the block is read as recorded: the edges, the shapes and the
// likeliest sequence all read the turned pulses.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TurnedTapeTest, ::testing::Values(
  TurnedTape{"Mz700TwoAllPasses12dB",    tape::Family::Mz700, 2, 0,    12, 1},
  TurnedTape{"Mz700TwoAllPasses10dB",    tape::Family::Mz700, 2, 0,    10, 2},
  TurnedTape{"Mz700LowPass1000Seed1",    tape::Family::Mz700, 0, 1000, 16, 1},
  TurnedTape{"Mz700LowPass1000Seed2",    tape::Family::Mz700, 0, 1000, 16, 3},
  TurnedTape{"Mz80bOneAllPass12dB",      tape::Family::Mz80B, 1, 0,    12, 4},
  TurnedTape{"Mz80bFourAllPassesSeed1",  tape::Family::Mz80B, 4, 0,    14, 1},
  TurnedTape{"Mz80bFourAllPassesSeed2",  tape::Family::Mz80B, 4, 0,    14, 2}),
  [](const ::testing::TestParamInfo<TurnedTape>& info) { return std::string(info.param.Name); });
// clang-format on

// On a channel that moved the pulses, a repair of a reading of the recording as it stands may
// flip the wrong bits and still pass the checksum (here the header's after two all-pass
// stages: the edges' at 11 dB, the shapes' at 10): the equalised reading that verifies
// without a repair is taken instead.
TEST(TurnedChannelRepair, WaitsForAReadingWithoutOne) {
  const bench::Tape tape = bench::FromEncoder(tape::Family::Mz700, 1, 1024);
  bench::Condition condition;
  condition.AllPassStages = 2;
  for (const auto& [snrDb, seed] : {std::pair{11.0, 4u}, std::pair{10.0, 2u}}) {
    SCOPED_TRACE(std::to_string(snrDb) + " dB, seed " + std::to_string(seed));
    const ScanResult scan = ScanRecording(bench::Record(tape, condition, snrDb, seed), condition.Rate);
    ASSERT_EQ(scan.Programs.size(), 1u);
    const TapeProgram& program = scan.Programs[0];
    ASSERT_TRUE(program.Header && program.Body);
    EXPECT_TRUE(program.Verified());
    EXPECT_EQ(program.Header->Status, BlockStatus::Verified);
    EXPECT_EQ(program.Image(), tape.Image);
  }
}

}  // namespace
}  // namespace tapirex::recovery
