#include <gtest/gtest.h>

#include <cmath>

#include "common/file_bytes.h"
#include "encoded_tape.h"
#include "pulse_periods.h"
#include "tape/block_pulses.h"

namespace tapirex {
namespace {

using tape::PulseKind;

// A recording's pulse train as kinds and lengths, read from its samples.
struct PulseTrain {
  std::vector<char> Kinds;  // 'S', 'L', or 'G' for a period that runs into silence
  std::vector<double> Periods;
};

PulseTrain ReadTrain(std::span<const std::uint8_t> samples, bool inverted, double shortSamples,
                     double longSamples) {
  PulseTrain train;
  train.Periods = testing::PulsePeriods(samples, inverted);
  for (const double p : train.Periods)
    train.Kinds.push_back(p > 3 * longSamples ? 'G' : p < (shortSamples + longSamples) / 2 ? 'S' : 'L');
  return train;
}

PulseTrain ReadFile(const std::string& path, bool inverted, tape::Family family) {
  const intake::LoadedRecording loaded = intake::LoadRecording(path).Value();
  const tape::FamilyTiming timing = tape::TimingOf(family);
  const double perMicro = loaded.SampleRate * 1e-6;
  return ReadTrain(std::span(loaded.WaveData).first(static_cast<std::size_t>(loaded.SampleCount - 44)),
                   inverted, timing.Short.PeriodMicros() * perMicro, timing.Long.PeriodMicros() * perMicro);
}

PulseTrain ReadRendered(const encoder::RenderedTape& tape, bool inverted, tape::Family family) {
  const intake::LoadedRecording loaded = testing::LoadedTape(tape);
  const tape::FamilyTiming timing = tape::TimingOf(family);
  const double perMicro = tape.SampleRate * 1e-6;
  return ReadTrain(std::span(loaded.WaveData).first(tape.SampleCount()), inverted,
                   timing.Short.PeriodMicros() * perMicro, timing.Long.PeriodMicros() * perMicro);
}

std::vector<char> KindsOf(const std::vector<PulseKind>& pulses) {
  std::vector<char> kinds;
  for (const PulseKind k : pulses) kinds.push_back(k == PulseKind::Long ? 'L' : 'S');
  return kinds;
}

// Runs of equal kinds, as "S22000 L40 S40 L2 S7 ...", for messages a person can read.
std::string RunsOf(std::span<const char> kinds, std::size_t maxRuns = 12) {
  std::string text;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < kinds.size() && runs < maxRuns; ++runs) {
    std::size_t j = i;
    while (j < kinds.size() && kinds[j] == kinds[i]) ++j;
    text += kinds[i] + std::to_string(j - i) + " ";
    i = j;
  }
  return text;
}

// Where two trains first differ, with the runs from a little before, or "" when equal.
std::string FirstDifference(const std::vector<char>& ours, const std::vector<char>& theirs) {
  const auto [o, t] = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
  if (o == ours.end() && t == theirs.end()) return "";
  const auto at = static_cast<std::size_t>(o - ours.begin());
  const std::size_t from = at > 20 ? at - 20 : 0;
  return "pulse " + std::to_string(at) + " of " + std::to_string(ours.size()) + "/" +
         std::to_string(theirs.size()) + "\n ours:   " + RunsOf(std::span(ours).subspan(from)) +
         "\n theirs: " + RunsOf(std::span(theirs).subspan(from));
}

// Each period of `ours` within 10 % of the one at the same place in `theirs`, give or take
// the one sample by which either encoder may round an edge.
void ExpectLengthsAgree(const PulseTrain& ours, const PulseTrain& theirs, std::size_t count) {
  std::size_t off = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (theirs.Kinds[i] == 'G' || ours.Kinds[i] != theirs.Kinds[i]) continue;
    if (std::abs(ours.Periods[i] - theirs.Periods[i]) > 0.1 * theirs.Periods[i] + 1) ++off;
  }
  EXPECT_EQ(off, 0u) << "of " << count << " pulses";
}

double MeanPeriod(const PulseTrain& train, char kind) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < train.Kinds.size(); ++i)
    if (train.Kinds[i] == kind) sum += train.Periods[i], ++n;
  return n ? sum / static_cast<double>(n) : 0;
}

TEST(IndependentEncoder, Mz700TrainMatchesTheTwoCopyRecordingOfAnotherEncoder) {
  const std::string folder = TAPIREX_FIXTURES_DIR "/mzf2wav/";
  const tape::TapeImage image = tape::ReadImageFile(folder + "screen_demo.mzf").Value();
  encoder::RenderOptions options;  // MZ-700, two copies, 44100/s, 16 bits
  const encoder::RenderedTape tape = encoder::RenderTape({&image, 1}, options);
  const PulseTrain ours = ReadRendered(tape, false, tape::Family::Mz700);
  const PulseTrain theirs = ReadFile(folder + "conv_clean_44k_s16.wav", false, tape::Family::Mz700);

  // What we read is what the format says, up to the last pulse, which no edge ends.
  std::vector<char> expected = KindsOf(encoder::ProgramPulses(image, tape::Family::Mz700, 2));
  expected.pop_back();
  EXPECT_EQ(FirstDifference(ours.Kinds, expected), "");

  // The other encoder closes each copy with two long pulses instead of one and leaves out
  // the first start bit of each second copy; the machine's own layout (and a second
  // independent encoder, the MZ-700 games project's) has one long and the start bit.
  // Otherwise the trains agree pulse for pulse: leaders, marks, bits and copies.
  const tape::FamilyGrammar grammar = tape::GrammarOf(tape::Family::Mz700);
  std::vector<char> theirsAsMachine;
  std::size_t at = 0;
  for (const auto& [grammarOfBlock, length] :
       {std::pair{grammar.Header, tape::kHeaderLength}, std::pair{grammar.Body, image.Body.size()}}) {
    const std::size_t copy = (length + tape::kChecksumLength) * tape::kPulsesPerFrame + 1;
    const std::size_t lead =
        static_cast<std::size_t>(grammarOfBlock.LeaderShorts + grammarOfBlock.MarkLongs +
                                 grammarOfBlock.MarkShorts + grammarOfBlock.LongsAfterMark);
    const std::size_t gap = static_cast<std::size_t>(grammarOfBlock.CopyGapShorts);
    // The recording's last pulse is lost like ours: no edge ends it.
    ASSERT_LE(at + lead + copy + 1 + gap + copy, theirs.Kinds.size() + 1);
    const auto take = [&](std::size_t n) {
      const std::size_t end = std::min(at + n, theirs.Kinds.size());
      theirsAsMachine.insert(theirsAsMachine.end(), theirs.Kinds.begin() + static_cast<long>(at),
                             theirs.Kinds.begin() + static_cast<long>(end));
      at = end;
    };
    take(lead + copy);
    EXPECT_EQ(theirs.Kinds[at], 'L') << "the second long after the first copy";
    ++at;
    take(gap);
    theirsAsMachine.push_back('L');  // the start bit they leave out
    take(copy - 1);
    if (at < theirs.Kinds.size()) {
      EXPECT_EQ(theirs.Kinds[at], 'L') << "the second long after the second copy";
      ++at;
    }
  }
  EXPECT_EQ(at, theirs.Kinds.size());
  // Our closing long is lost, no edge ending it; theirs is ended by their extra long.
  ASSERT_EQ(theirsAsMachine.size(), ours.Kinds.size() + 1);
  theirsAsMachine.pop_back();
  EXPECT_EQ(FirstDifference(ours.Kinds, theirsAsMachine), "");

  // Lengths: pulse for pulse over the first block's first copy, where the trains are in
  // step, and on average over the whole tape.
  ExpectLengthsAgree(ours, theirs, 22000 + 80 + 1 + 130 * 9);
  EXPECT_NEAR(MeanPeriod(ours, 'S'), MeanPeriod(theirs, 'S'), 0.1 * MeanPeriod(theirs, 'S'));
  EXPECT_NEAR(MeanPeriod(ours, 'L'), MeanPeriod(theirs, 'L'), 0.1 * MeanPeriod(theirs, 'L'));
}

TEST(IndependentEncoder, Mz80BTrainMatchesAnMz2000Recording) {
  const std::string folder = TAPIREX_FIXTURES_DIR "/thirdparty/";
  const tape::TapeImage image = tape::ReadImageFile(folder + "sd_bas_mz2000.mzt").Value();
  encoder::RenderOptions options;
  options.Family = tape::Family::Mz80B;
  options.Copies = 1;  // as that recording has it
  options.SampleRate = 22050;
  options.Bits = 8;
  options.Invert = true;  // its pulses start with the high half
  const encoder::RenderedTape tape = encoder::RenderTape({&image, 1}, options);
  const PulseTrain ours = ReadRendered(tape, true, tape::Family::Mz80B);
  const PulseTrain theirs = ReadFile(folder + "sd_bas_mz2000.wav", true, tape::Family::Mz80B);

  // That recording puts a second of silence between header and body, which swallows the
  // header's closing long pulse into one long period; ours runs straight on.
  const auto silence = std::find(theirs.Kinds.begin(), theirs.Kinds.end(), 'G');
  ASSERT_NE(silence, theirs.Kinds.end());
  const auto headerPulses = static_cast<std::size_t>(silence - theirs.Kinds.begin());
  const std::vector<char> theirsHeader(theirs.Kinds.begin(), silence);
  const std::vector<char> theirsBody(silence + 1, theirs.Kinds.end());
  // Both lose their last pulse, which no edge ends.
  ASSERT_EQ(ours.Kinds.size(), headerPulses + 1 + theirsBody.size());
  const std::vector<char> oursHeader(ours.Kinds.begin(),
                                     ours.Kinds.begin() + static_cast<long>(headerPulses));
  EXPECT_EQ(ours.Kinds[headerPulses], 'L');
  const std::vector<char> oursBody(
      ours.Kinds.begin() + static_cast<long>(headerPulses + 1),
      ours.Kinds.begin() + static_cast<long>(headerPulses + 1 + theirsBody.size()));
  EXPECT_EQ(FirstDifference(oursHeader, theirsHeader), "");
  EXPECT_EQ(FirstDifference(oursBody, theirsBody), "");

  ExpectLengthsAgree(ours, theirs, headerPulses);
  EXPECT_NEAR(MeanPeriod(ours, 'S'), MeanPeriod(theirs, 'S'), 0.1 * MeanPeriod(theirs, 'S'));
  EXPECT_NEAR(MeanPeriod(ours, 'L'), MeanPeriod(theirs, 'L'), 0.1 * MeanPeriod(theirs, 'L'));
}

}  // namespace
}  // namespace tapirex
