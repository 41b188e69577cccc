// What a real cassette side does to the scan: programs saved on decks of opposite polarity
// and of both families on one recording, a copy that fades or breaks off for a moment, a
// block written wrong by the machine that saved it, and the echo a wound tape prints onto
// its neighbouring layer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "encoder/tape_renderer.h"
#include "recovery/block_finder.h"
#include "recovery/edge_finder.h"
#include "recovery/scan.h"
#include "recovery/scan_report.h"
#include "sharp_tape.h"
#include "tape/block_pulses.h"
#include "tape/checksum.h"
#include "tape/image.h"
#include "tape_channel.h"

namespace tapirex::recovery {
namespace {

using tape::Family;

tape::TapeImage Program(const std::string& name, std::size_t bodyBytes, std::uint32_t seed) {
  tape::TapeImage image;
  const std::vector<std::uint8_t> header = testing::HeaderBytes(
      std::vector<std::uint8_t>(name.begin(), name.end()), static_cast<std::uint16_t>(bodyBytes));
  std::copy(header.begin(), header.end(), image.Header.begin());
  image.Body = testing::PseudoRandomBytes(bodyBytes, seed);
  return image;
}

// 8-bit samples of `image` as `family`'s SAVE writes it, the pulses' first halves high or low.
std::vector<std::uint8_t> Saved(const tape::TapeImage& image, Family family, bool invert, int rate,
                                int copies = 2) {
  encoder::RenderOptions options;
  options.Copies = copies;
  options.Family = family;
  options.SampleRate = rate;
  options.Bits = 8;
  options.Invert = invert;
  const encoder::RenderedTape tape = encoder::RenderTape(std::span(&image, 1), options);
  return {tape.Pcm().begin(), tape.Pcm().end()};
}

struct Deck {
  Family Timing;
  bool Invert;
};

struct MixedSide {
  const char* Name;
  std::vector<Deck> Decks;  // one program each, in tape order
};

class MixedSideTest : public ::testing::TestWithParam<MixedSide> {};

// Each program is read in the polarity and family it was saved with, and says which.
TEST_P(MixedSideTest, EveryProgramVerifiesInItsOwnPolarity) {
  constexpr int kRate = 22050;
  std::vector<std::uint8_t> samples;
  std::vector<tape::TapeImage> images;
  for (std::size_t i = 0; i < GetParam().Decks.size(); ++i) {
    const Deck& deck = GetParam().Decks[i];
    images.push_back(Program("P" + std::to_string(i), 300, static_cast<std::uint32_t>(7 + i)));
    const std::vector<std::uint8_t> saved = Saved(images.back(), deck.Timing, deck.Invert, kRate);
    samples.insert(samples.end(), saved.begin(), saved.end());
  }
  const ScanResult scan = ScanRecording(samples, kRate);
  ASSERT_EQ(scan.Programs.size(), images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(scan.Programs[i].Verified());
    EXPECT_EQ(scan.Programs[i].Image(), images[i].Bytes());
    const Family family = GetParam().Decks[i].Timing;
    ASSERT_TRUE(scan.Programs[i].Body);
    EXPECT_EQ(scan.Programs[i].Body->Family, family);
    // Saved alike, read alike; saved the other way, read the other way.
    EXPECT_EQ(scan.Programs[i].Inverted == scan.Programs[0].Inverted,
              GetParam().Decks[i].Invert == GetParam().Decks[0].Invert);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sides, MixedSideTest,
    ::testing::Values(MixedSide{"SecondInverted", {{Family::Mz700, false}, {Family::Mz700, true}}},
                      MixedSide{"FirstInverted",
                                {{Family::Mz700, true}, {Family::Mz700, false}, {Family::Mz700, false}}},
                      MixedSide{"FamiliesAndPolarities", {{Family::Mz80B, true}, {Family::Mz700, false}}},
                      MixedSide{"BothFamiliesInverted", {{Family::Mz700, false}, {Family::Mz80B, true}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The samples of one block as SharpTape writes it, each pulse's first half high, or with
// the recording turned over.
std::vector<std::uint8_t> OneBlock(const std::vector<std::uint8_t>& bytes, bool header, bool lowFirst,
                                   int rate) {
  testing::SharpTape tape;
  std::vector<std::uint8_t> samples = tape.Block(bytes, header).Render(rate);
  if (lowFirst)
    for (std::uint8_t& sample : samples) sample = static_cast<std::uint8_t>(256 - sample);
  return samples;
}

// A program whose header was saved one way up and its body the other, then one saved
// upright throughout: each block is read, and reported, in its own polarity.
TEST(MixedPolarityTest, EachBlockReportsItsOwnPolarity) {
  constexpr int kRate = 22050;
  const std::vector<tape::TapeImage> images{Program("TURNED", 300, 8), Program("UPRIGHT", 200, 9)};
  // Header, then body, of each program: whether its pulses begin low.
  const std::vector<std::array<bool, 2>> lowFirst{{false, true}, {false, false}};
  std::vector<std::uint8_t> samples;
  for (std::size_t i = 0; i < images.size(); ++i) {
    for (const bool header : {true, false}) {
      const std::vector<std::uint8_t> bytes =
          header ? std::vector<std::uint8_t>(images[i].Header.begin(), images[i].Header.end())
                 : images[i].Body;
      const std::vector<std::uint8_t> block = OneBlock(bytes, header, lowFirst[i][header ? 0 : 1], kRate);
      samples.insert(samples.end(), block.begin(), block.end());
    }
  }
  const ScanResult scan = ScanRecording(samples, kRate);
  ASSERT_EQ(scan.Programs.size(), images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    const TapeProgram& program = scan.Programs[i];
    EXPECT_TRUE(program.Verified());
    EXPECT_EQ(program.Image(), images[i].Bytes());
    for (const BlockKind kind : {BlockKind::Header, BlockKind::Body}) {
      const bool inverted = lowFirst[i][kind == BlockKind::Header ? 0 : 1];
      const std::optional<BlockReport> report = ReportBlock(scan, program, kind);
      ASSERT_TRUE(report);
      EXPECT_EQ(report->Inverted, inverted);
      EXPECT_EQ(BlockLine(report).find(", inverted)") != std::string::npos, inverted) << BlockLine(report);
    }
  }
}

struct OnePolarityProgram {
  const char* Name;
  bool Damaged;  // a bit of its body read surely wrong in both copies
};

class OnePolarityTest : public ::testing::TestWithParam<OnePolarityProgram> {};

// After programs whose pulses begin low, one whose pulses only the polarity beginning high
// sees (as noise makes blocks in one polarity now and then): it is a program only where it
// verifies.
TEST_P(OnePolarityTest, AProgramOnlyTheOtherPolaritySeesMustVerify) {
  constexpr int kRate = 44100;
  std::vector<tape::TapeImage> images{Program("LOW1", 300, 5), Program("LOW2", 200, 6)};
  std::vector<std::uint8_t> samples;
  for (const tape::TapeImage& image : images) {
    const std::vector<std::uint8_t> saved = Saved(image, Family::Mz700, false, kRate);
    samples.insert(samples.end(), saved.begin(), saved.end());
  }
  images.push_back(Program("HIGH", 300, 7));
  const auto body = [&](std::size_t bit, bool one) {
    return std::pair{1.0, GetParam().Damaged && bit == 10 * tape::kPulsesPerFrame + 3 ? !one : one};
  };
  testing::SharpTape sharp;
  sharp.AlternateHalves(0.2)
      .Block(std::vector<std::uint8_t>(images.back().Header.begin(), images.back().Header.end()), true)
      .Block(images.back().Body, false, 2, body, body);
  const std::vector<std::uint8_t> alone = sharp.Render(kRate);
  const EdgeTimes edges = FindEdges(std::span<const std::uint8_t>(alone), kRate);
  ASSERT_EQ(FindBlocks(PulseTrain(edges.Rising), kRate).size(), 2u);
  ASSERT_TRUE(FindBlocks(PulseTrain(edges.Falling), kRate).empty());
  samples.insert(samples.end(), alone.begin(), alone.end());
  const ScanResult scan = ScanRecording(samples, kRate);
  EXPECT_TRUE(scan.Inverted);
  if (GetParam().Damaged) images.pop_back();
  ASSERT_EQ(scan.Programs.size(), images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(scan.Programs[i].Verified());
    EXPECT_EQ(scan.Programs[i].Image(), images[i].Bytes());
    EXPECT_EQ(scan.Programs[i].Inverted, i < 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, OnePolarityTest,
                         ::testing::Values(OnePolarityProgram{"Verifies", false},
                                           OnePolarityProgram{"Damaged", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Where each frame of `bytes` begins in the body block's first copy, in samples from where
// the block's leader begins, and where the checksum's second frame ends.
std::vector<double> FrameStarts(const std::vector<std::uint8_t>& bytes, Family family, int rate) {
  const tape::FamilyTiming timing = tape::TimingOf(family);
  const tape::BlockGrammar grammar = tape::GrammarOf(family).Body;
  const double toSamples = rate * 1e-6;
  double micros = (grammar.LeaderShorts + grammar.MarkShorts) * timing.Short.PeriodMicros() +
                  (grammar.MarkLongs + grammar.LongsAfterMark) * timing.Long.PeriodMicros();
  std::vector<double> starts;
  std::vector<std::uint8_t> framed = bytes;
  const std::uint16_t checksum = tape::ChecksumOf(bytes);
  framed.push_back(static_cast<std::uint8_t>(checksum >> 8));
  framed.push_back(static_cast<std::uint8_t>(checksum & 0xFF));
  for (const std::uint8_t byte : framed) {
    starts.push_back(micros * toSamples);
    std::vector<tape::PulseKind> pulses;
    tape::AppendFrame(pulses, byte);
    for (const tape::PulseKind kind : pulses)
      micros += (kind == tape::PulseKind::Long ? timing.Long : timing.Short).PeriodMicros();
  }
  starts.push_back(micros * toSamples);
  return starts;
}

// 8-bit samples as floats of full scale 1.
std::vector<float> AsFloats(const std::vector<std::uint8_t>& samples) {
  std::vector<float> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) out[i] = static_cast<float>((samples[i] - 128) / 128.0);
  return out;
}

struct Spoilt {
  Family Timing;
  int Rate;
  double Where;  // share of the body's first copy where the damage begins
  double Millis;
  const char* Image = nullptr;  // a fixture image instead of 600 bytes made up
};

std::string SpoiltName(const ::testing::TestParamInfo<Spoilt>& info) {
  const Spoilt& s = info.param;
  return std::string(s.Timing == Family::Mz700 ? "Mz700" : "Mz80B") + "_" + std::to_string(s.Rate) + "_at" +
         std::to_string(static_cast<int>(s.Where * 100)) + "_" + std::to_string(static_cast<int>(s.Millis)) +
         "ms" + (s.Image ? "_fixture" : "");
}

// The body's first copy of a one- or two-copy recording, and the samples a stretch of it
// from `where` for `millis` covers.
struct SpoiltTape {
  tape::TapeImage Image;
  std::vector<std::uint8_t> Samples;
  std::vector<double> Frames;  // frame starts, in samples of the recording
  std::size_t From = 0, To = 0;
};

SpoiltTape SpoiltAt(const Spoilt& spoilt, int copies) {
  SpoiltTape tape;
  if (spoilt.Image) {
    auto image = tape::ReadImageFile(std::string(TAPIREX_FIXTURES_DIR "/") + spoilt.Image);
    EXPECT_TRUE(image.Ok());
    if (image.Ok()) tape.Image = image.Value();
  } else {
    tape.Image = Program("SPOILT", 600, 99);
  }
  encoder::RenderOptions options;
  options.Family = spoilt.Timing;
  options.SampleRate = spoilt.Rate;
  options.Bits = 8;
  options.Copies = copies;
  const encoder::RenderedTape rendered = encoder::RenderTape(std::span(&tape.Image, 1), options);
  tape.Samples.assign(rendered.Pcm().begin(), rendered.Pcm().end());
  const double bodyBegin = static_cast<double>(rendered.Blocks.at(1).Begin);
  for (const double start : FrameStarts(tape.Image.Body, spoilt.Timing, spoilt.Rate))
    tape.Frames.push_back(bodyBegin + start);
  const double first = tape.Frames.front();
  const double length = tape.Frames.back() - first;
  tape.From = static_cast<std::size_t>(first + spoilt.Where * length);
  tape.To = tape.From + static_cast<std::size_t>(spoilt.Millis * 1e-3 * spoilt.Rate);
  return tape;
}

// The frames a stretch of samples touches.
std::pair<std::size_t, std::size_t> FramesTouched(const SpoiltTape& tape) {
  const auto frameAt = [&](double sample) {
    return static_cast<std::size_t>(std::upper_bound(tape.Frames.begin(), tape.Frames.end(), sample) -
                                    tape.Frames.begin() - 1);
  };
  return {frameAt(static_cast<double>(tape.From)), frameAt(static_cast<double>(tape.To))};
}

class OneCopyGapTest : public ::testing::TestWithParam<Spoilt> {};

// After a silence the frames are found again: only the bytes the silence touched (and a
// frame either side, where the edges beside it may fall) are lost, and every other byte is
// read as the tape holds it.
TEST_P(OneCopyGapTest, OnlyTheBytesInTheGapAreDamaged) {
  SpoiltTape tape = SpoiltAt(GetParam(), 1);
  std::fill(tape.Samples.begin() + static_cast<std::ptrdiff_t>(tape.From),
            tape.Samples.begin() + static_cast<std::ptrdiff_t>(tape.To), std::uint8_t{128});
  const ScanResult scan = ScanRecording(tape.Samples, GetParam().Rate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  const TapeProgram& program = scan.Programs[0];
  ASSERT_TRUE(program.Body);
  const BlockResult& body = *program.Body;
  if (body.Verified()) {
    EXPECT_EQ(body.Data, tape.Image.Body);
    return;
  }
  const auto [firstLost, lastLost] = FramesTouched(tape);
  const std::size_t from = firstLost > 0 ? firstLost - 1 : 0;
  const std::size_t to = lastLost + 1;
  ASSERT_FALSE(body.DamagedOffsets.empty());
  for (const std::size_t offset : body.DamagedOffsets) {
    EXPECT_GE(offset, from);
    EXPECT_LE(offset, to);
  }
  ASSERT_EQ(body.Data.size(), tape.Image.Body.size());
  std::size_t wrong = 0;
  for (std::size_t b = 0; b < body.Data.size(); ++b)
    if ((b < from || b > to) && body.Data[b] != tape.Image.Body[b]) ++wrong;
  EXPECT_EQ(wrong, 0u) << "bytes read wrong outside the gap (frames " << firstLost << " to " << lastLost
                       << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, OneCopyGapTest,
    ::testing::Values(Spoilt{Family::Mz700, 22050, 0.4, 1}, Spoilt{Family::Mz700, 22050, 0.4, 10},
                      Spoilt{Family::Mz700, 44100, 0.7, 50}, Spoilt{Family::Mz80B, 22050, 0.4, 3},
                      Spoilt{Family::Mz80B, 22050, 0.6, 10}, Spoilt{Family::Mz80B, 44100, 0.3, 50}),
    SpoiltName);

class FadedCopyTest : public ::testing::TestWithParam<Spoilt> {};

// A quarter second of the first copy faded to 2 %: what is read there is weak, and the
// intact second copy decides.
TEST_P(FadedCopyTest, TheIntactCopyDecides) {
  SpoiltTape tape = SpoiltAt(GetParam(), 2);
  std::vector<float> samples = AsFloats(tape.Samples);
  for (std::size_t i = tape.From; i < tape.To && i < samples.size(); ++i) samples[i] *= 0.02f;
  const ScanResult scan = ScanRecording(samples, GetParam().Rate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  EXPECT_TRUE(scan.Programs[0].Verified());
  EXPECT_EQ(scan.Programs[0].Image(), tape.Image.Bytes());
}

INSTANTIATE_TEST_SUITE_P(
    Fades, FadedCopyTest,
    ::testing::Values(Spoilt{Family::Mz700, 22050, 0.1, 250}, Spoilt{Family::Mz700, 22050, 0.6, 250},
                      Spoilt{Family::Mz700, 44100, 0.35, 250}, Spoilt{Family::Mz80B, 22050, 0.1, 250},
                      Spoilt{Family::Mz80B, 22050, 0.35, 250}, Spoilt{Family::Mz80B, 22050, 0.6, 250},
                      Spoilt{Family::Mz80B, 22050, 0.85, 250}, Spoilt{Family::Mz80B, 44100, 0.5, 250},
                      // Where the fade begins an edge is lost: the frames after it are out of
                      // step and taken for no more than that, back to the one that holds the slip.
                      Spoilt{Family::Mz80B, 22050, 2.0 / 66, 250, "basic.mzf"},
                      Spoilt{Family::Mz80B, 22050, 14.0 / 66, 250, "basic.mzf"},
                      Spoilt{Family::Mz80B, 22050, 51.0 / 66, 250, "basic.mzf"},
                      Spoilt{Family::Mz80B, 22050, 59.0 / 66, 250, "basic.mzf"},
                      Spoilt{Family::Mz80B, 44100, 14.0 / 66, 250, "basic.mzf"},
                      Spoilt{Family::Mz700, 22050, 14.0 / 66, 250, "basic.mzf"}),
    SpoiltName);

// A block the machine wrote with a checksum that does not count its bits: every pulse is
// clean, so no byte stands out, and the whole block is where the damage is.
TEST(SourceBrokenBlockTest, TheWholeBlockIsMarked) {
  const std::vector<std::uint8_t> body = testing::PseudoRandomBytes(200, 5);
  std::vector<std::uint8_t> framed = body;
  const std::uint16_t wrong = static_cast<std::uint16_t>(tape::ChecksumOf(body) + 1);
  framed.push_back(static_cast<std::uint8_t>(wrong >> 8));
  framed.push_back(static_cast<std::uint8_t>(wrong & 0xFF));
  testing::SharpTape tape;
  tape.Block(testing::HeaderBytes({'B', 'R', 'O', 'K', 'E', 'N'}, 200), true);
  // The frames as written, the wrong checksum among them.
  const auto frames = [&] {
    for (const std::uint8_t byte : framed) {
      tape.Longs(1);
      for (int bit = 7; bit >= 0; --bit) tape.Pulse(1, (byte >> bit & 1) != 0);
    }
    tape.Longs(1);
  };
  tape.LeadIn(false);
  frames();
  tape.Shorts(tape::GrammarOf(Family::Mz700).Body.CopyGapShorts);
  frames();
  tape.Shorts(20).Silence(100000);
  constexpr int kRate = 22050;
  const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  ASSERT_TRUE(scan.Programs[0].Body);
  const BlockResult& result = *scan.Programs[0].Body;
  EXPECT_FALSE(result.Verified());
  EXPECT_EQ(result.Data, body);
  std::vector<std::size_t> every(body.size() + 2);
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
  EXPECT_EQ(result.DamagedOffsets, every);
  EXPECT_EQ(result.ChecksumOffBy, -1);
  ASSERT_EQ(result.DamagedSpans.size(), 1u);
  EXPECT_EQ(result.DamagedSpans[0].Start, result.Place.FirstCopy.Start);
  EXPECT_EQ(result.DamagedSpans[0].End, result.Place.FirstCopy.End);
  const std::string line = BlockLine(ReportBlock(scan, scan.Programs[0], BlockKind::Body));
  EXPECT_NE(line.find("checksum off by -1, no weak bit"), std::string::npos) << line;
  EXPECT_NE(line.find("200 bytes damaged at 128-327"), std::string::npos) << line;
}

// A tape's layer printed onto the one before it: a faint copy of the program two seconds
// early. It is no program of its own.
TEST(PrintThroughTest, TheEchoIsNoProgram) {
  const tape::TapeImage image = Program("ECHO", 300, 3);
  testing::SharpTape tape;
  tape.Block(std::vector<std::uint8_t>(image.Header.begin(), image.Header.end()), true, 1)
      .Block(image.Body, false, 1);
  constexpr int kRate = 22050;
  const std::vector<float> clean = AsFloats(tape.Render(kRate));
  const std::size_t lead = 3 * kRate;
  const std::size_t early = 2 * kRate;
  std::vector<float> samples(lead + clean.size(), 0.0f);
  const float echo = static_cast<float>(std::pow(10.0, -15.0 / 20));
  for (std::size_t i = 0; i < clean.size(); ++i) {
    samples[lead + i] += clean[i];
    samples[lead + i - early] += echo * clean[i];
  }
  const ScanResult scan = ScanRecording(samples, kRate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  EXPECT_TRUE(scan.Programs[0].Verified());
  EXPECT_EQ(scan.Programs[0].Image(), image.Bytes());
}

// `seconds` of hiss after `samples`, as a recording runs on after the tape: white noise of
// `level` through the tape's band limit.
void AppendHiss(std::vector<float>& samples, int rate, int seconds, double level, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> white(0, 1);
  testing::LowPass hiss(3500, rate);
  for (int i = 0; i < seconds * rate; ++i) samples.push_back(static_cast<float>(level * hiss(white(random))));
}

// Seconds of hiss after a one-copy tape hold no second copy: noise begins twelve frames with
// long pulses now and then, but its periods fall anywhere.
TEST(AfterTheTapeTest, NoiseIsNoSecondCopy) {
  constexpr int kRate = 22050;
  const tape::TapeImage image = Program("HISS", 300, 11);
  const std::vector<float> tape = AsFloats(Saved(image, Family::Mz700, false, kRate, 1));
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    std::vector<float> samples = tape;
    AppendHiss(samples, kRate, 8, 0.25, seed);
    const ScanResult scan = ScanRecording(samples, kRate);
    ASSERT_EQ(scan.Programs.size(), 1u);
    ASSERT_TRUE(scan.Programs[0].Body);
    EXPECT_EQ(scan.Programs[0].Body->Copies, 1);
    EXPECT_TRUE(scan.Programs[0].Verified());
  }
}

// A one-copy body whose framing is lost and found again, then hiss: read on by one frame
// past the block's end (its closing long framed with the hiss), the frames found again are
// more than the block has, but they span only the block's time, and are no second copy.
TEST(AfterTheTapeTest, FramesFoundAgainInTheOnlyCopyAreNoSecondCopy) {
  constexpr int kRate = 22050;
  const std::vector<std::uint8_t> body = testing::PseudoRandomBytes(600, 9);
  for (const Family family : {Family::Mz700, Family::Mz80B}) {
    SCOPED_TRACE(family == Family::Mz700 ? "MZ-700" : "MZ-80B");
    testing::SharpTape tape(family);
    tape.Block(testing::HeaderBytes({'R', 'E', 'L', 'O', 'C', 'K'}, 600), true);
    // Four pulses stretched past any long a third of the way in: the framing is lost there.
    tape.LeadIn(false)
        .Frames(body,
                [](std::size_t bit, bool one) {
                  return std::pair{bit / 4 == 500 ? 3.0 : 1.0, one};
                })
        .Longs(tape::kLongsAfterCopy);
    std::vector<float> samples = AsFloats(tape.Render(kRate));
    AppendHiss(samples, kRate, 3, 0.1, 3);
    const ScanResult scan = ScanRecording(samples, kRate);
    ASSERT_EQ(scan.Programs.size(), 1u);
    ASSERT_TRUE(scan.Programs[0].Body);
    EXPECT_EQ(scan.Programs[0].Body->Copies, 1);
  }
}

}  // namespace
}  // namespace tapirex::recovery
