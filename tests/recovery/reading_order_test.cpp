// A block read from its readings in turn: the first that verifies stands and says which it
// was; a reading left out of the list is never tried; a polarity read first that does not
// verify hands on to the other; a clean tape costs one reading a block.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "copy_damage.h"
#include "encoder/tape_renderer.h"
#include "recovery/edge_finder.h"
#include "recovery/reading_order.h"
#include "recovery/scan.h"
#include "recovery/tape_blocks.h"
#include "recovery/tape_timing.h"
#include "recovery_sweep.h"
#include "sharp_tape.h"
#include "tape/format.h"
#include "tape/image.h"

namespace tapirex::recovery {
namespace {

struct Tape {
  std::vector<float> Samples;
  std::array<PulseTrain, 2> Trains{PulseTrain(std::span<const double>()),
                                   PulseTrain(std::span<const double>())};
  EdgeTimes Edges;
  std::vector<TapeBlock> Blocks;
};

// The sweep's program with a 512-byte body through its channel.
const testing::SweepProgram& Program() {
  static const testing::SweepProgram program = testing::MakeSweepProgram(512);
  return program;
}

void Play(Tape& tape, int copies, double snrDb, std::uint32_t seed, double dropoutSeconds = 0) {
  testing::Channel channel;
  channel.SnrDb = snrDb;
  channel.Seed = seed;
  // In the middle of the body's first copy.
  channel.DropoutStart = Program().BodyCopy1Seconds + Program().BodyCopySeconds / 2;
  channel.DropoutSeconds = dropoutSeconds;
  tape.Samples = testing::Play(copies == 1 ? Program().OneCopy : Program().TwoCopies, channel);
  tape.Edges = FindEdges(std::span<const float>(tape.Samples), channel.Rate);
  tape.Trains = {PulseTrain(tape.Edges.Rising), PulseTrain(tape.Edges.Falling)};
  tape.Blocks = MergePolarities(tape.Trains, {FindBlocks(tape.Trains[kRising], channel.Rate),
                                              FindBlocks(tape.Trains[kFalling], channel.Rate)});
}

std::vector<std::uint8_t> Body() { return {Program().Image.begin() + kHeaderBytes, Program().Image.end()}; }

BlockResult ReadBody(const Tape& tape, const TapeBlock& body, std::span<const PulseReading> order) {
  const std::vector<BlockReading> readings = ReadingsOf(body, order);
  return ReadBlockInTurn(std::span<const float>(tape.Samples), testing::Channel{}.Rate, tape.Trains, body,
                         {Body().size(), true}, readings);
}

struct OrderCase {
  std::string Name;
  int Copies;
  double SnrDb;
  std::uint32_t Seed;
  PulseReading Verifies;  // the body's first reading that verifies
};

class ReadingOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ReadingOrderTest, TheFirstReadingThatVerifiesStands) {
  Tape tape;
  Play(tape, GetParam().Copies, GetParam().SnrDb, GetParam().Seed);
  ASSERT_EQ(tape.Blocks.size(), 2u);
  const TapeBlock& body = tape.Blocks[1];
  for (std::size_t tried = 1; tried <= kReadingOrder.size(); ++tried) {
    SCOPED_TRACE(tried);
    const BlockResult read = ReadBody(tape, body, std::span(kReadingOrder).first(tried));
    const bool reached = static_cast<std::size_t>(GetParam().Verifies) < tried;
    EXPECT_EQ(read.Verified(), reached);
    if (!reached) continue;
    EXPECT_EQ(read.Reading, GetParam().Verifies);
    EXPECT_EQ(read.Data, Body());
  }
}

// Points of the sweep (seeds chosen where each reading is the first that verifies).
INSTANTIATE_TEST_SUITE_P(
    Points, ReadingOrderTest,
    ::testing::Values(OrderCase{"Clean", 2, std::numeric_limits<double>::infinity(), 1, PulseReading::Edges},
                      OrderCase{"ShapesAt8dB", 2, 8, 2, PulseReading::Shapes},
                      OrderCase{"SequenceAt8dBOneCopy", 1, 8, 3, PulseReading::Sequence}),
    [](const auto& info) { return info.param.Name; });

// A block read first in the polarity that does not read it is read in the other, and
// says so.
TEST(ReadingOrderPolarityTest, ThePolarityReadFirstHandsOnToTheOther) {
  Tape tape;
  Play(tape, 2, std::numeric_limits<double>::infinity(), 1);
  ASSERT_EQ(tape.Blocks.size(), 2u);
  TapeBlock body = tape.Blocks[1];
  ASSERT_TRUE(body.Other());
  const std::size_t right = body.First;
  body.First = *body.Other();
  const BlockResult read = ReadBody(tape, body, kReadingOrder);
  EXPECT_TRUE(read.Verified());
  EXPECT_EQ(read.Reading, PulseReading::Edges);
  EXPECT_EQ(read.Inverted, right == kFalling);
  EXPECT_EQ(read.Data, Body());
}

// A body that no reading verifies (one copy, a silence in it) keeps the reading of its
// polarities' that leaves the fewest bytes in doubt, whichever it was read in first.
TEST(ReadingOrderPolarityTest, WhereNothingVerifiesTheBetterPolarityIsKept) {
  Tape tape;
  Play(tape, 1, std::numeric_limits<double>::infinity(), 1, 0.01);
  ASSERT_EQ(tape.Blocks.size(), 2u);
  TapeBlock body = tape.Blocks[1];
  ASSERT_TRUE(body.Other());
  constexpr std::array kEdgesOnly{PulseReading::Edges};
  std::array<bool, 2> inverted{};
  for (const std::size_t first : {kRising, kFalling}) {
    SCOPED_TRACE(first);
    body.First = first;
    const BlockResult read = ReadBody(tape, body, kEdgesOnly);
    EXPECT_FALSE(read.Verified());
    // 10 ms are about two frames.
    EXPECT_LE(read.DamagedOffsets.size(), 6u);
    inverted[first] = read.Inverted;
  }
  EXPECT_EQ(inverted[kRising], inverted[kFalling]);
}

// A header whose two polarities' edges both pass the checksum, the one a sane attribute
// (0x40) and the other none (0x80): every pulse begins with a short's high half but one,
// the attribute's bit 6, a long whose halves are swapped round. The polarity whose pulses
// begin low then reads that bit's long one pulse early; both count the same 1 bits.
TEST(ReadingOrderPolarityTest, AHeaderNoMachineWritesIsReadOn) {
  constexpr tape::FamilyTiming kNominal = tape::TimingOf(tape::Family::Mz700);
  constexpr double kHigh = kNominal.Short.FirstHalfMicros;
  const double shortPeriod = kNominal.Short.PeriodMicros();
  const double longPeriod = kNominal.Long.PeriodMicros();
  testing::SharpTape sharp(tape::Family::Mz700, {{kHigh, shortPeriod - kHigh}, {kHigh, longPeriod - kHigh}});
  std::vector<std::uint8_t> header = testing::HeaderBytes({'S', 'K', 'E', 'W'}, 64);
  header[tape::kAttributeOffset] = 0x40;
  const std::vector<bool> pulses = testing::PulsesOf(header);
  const std::size_t swapped = tape::kAttributeOffset * tape::kPulsesPerFrame + 2;
  ASSERT_TRUE(pulses[swapped]);
  ASSERT_FALSE(pulses[swapped - 1]);
  const auto copy = [&] {
    for (std::size_t p = 0; p < pulses.size(); ++p) {
      if (p == swapped)
        sharp.Halves(kHigh + longPeriod - shortPeriod, shortPeriod - kHigh);
      else
        sharp.Pulse(1, pulses[p]);
    }
    sharp.Longs(tape::kLongsAfterCopy);
  };
  sharp.LeadIn(true);
  copy();
  sharp.Shorts(tape::GrammarOf(tape::Family::Mz700).Header.CopyGapShorts);
  copy();
  sharp.Shorts(20).Silence(100000);
  constexpr int kRate = 44100;
  const std::vector<std::uint8_t> samples = sharp.Render(kRate);
  const EdgeTimes edges = FindEdges(std::span<const std::uint8_t>(samples), kRate);
  const std::array<PulseTrain, 2> trains{PulseTrain(edges.Rising), PulseTrain(edges.Falling)};
  const std::vector<TapeBlock> blocks =
      MergePolarities(trains, {FindBlocks(trains[kRising], kRate), FindBlocks(trains[kFalling], kRate)});
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_TRUE(blocks[0].Other());
  const auto read = [&](const TapeBlock& block) {
    return ReadBlockInTurn(std::span<const std::uint8_t>(samples), kRate, trains, block, {kHeaderBytes, true},
                           ReadingsOf(block, kReadingOrder));
  };
  // The pulses beginning low, read alone, pass the checksum with the attribute no machine writes.
  TapeBlock fallingOnly = blocks[0];
  fallingOnly.Found[kRising].reset();
  fallingOnly.First = kFalling;
  const BlockResult falling = read(fallingOnly);
  ASSERT_TRUE(falling.Verified());
  ASSERT_EQ(falling.Data[tape::kAttributeOffset], 0x80);
  for (const std::size_t first : {kRising, kFalling}) {
    SCOPED_TRACE(first);
    TapeBlock block = blocks[0];
    block.First = first;
    const BlockResult stood = read(block);
    EXPECT_TRUE(stood.Verified());
    EXPECT_FALSE(stood.Inverted);
    EXPECT_EQ(stood.Data, header);
  }
}

// A likeliest sequence that verifies only by a repair (one copy, a silence in it) does not
// stand: the edges' reading is what is left.
TEST(ReadingOrderRepairTest, ARepairedSequenceDoesNotStand) {
  Tape tape;
  Play(tape, 1, 12, 7, 0.0017);
  ASSERT_EQ(tape.Blocks.size(), 2u);
  constexpr std::array kSequenceOnly{PulseReading::Sequence};
  const BlockResult read = ReadBody(tape, tape.Blocks[1], kSequenceOnly);
  EXPECT_EQ(read.Reading, PulseReading::Edges);
  EXPECT_EQ(read.Status, BlockStatus::Repaired);
  EXPECT_EQ(read.Data, Body());
}

struct CostCase {
  std::string Name;
  tape::Family Family;
  int Rate;
  bool Invert;
  int Copies;
  // Readings of the header and the body: one each where the marks tell the polarity; where
  // they do not (the MZ-80B's at 22 050 Hz), the header may need both and the body then
  // follows it.
  std::uint64_t Readings;
};

class ReadingCostTest : public ::testing::TestWithParam<CostCase> {};

TEST_P(ReadingCostTest, ACleanTapeReadsEachBlockInOnePolarity) {
  tape::TapeImage image;
  const std::vector<std::uint8_t> header = testing::HeaderBytes({'S', 'P', 'O', 'I', 'L', 'T'}, 600);
  std::copy(header.begin(), header.end(), image.Header.begin());
  image.Body = testing::PseudoRandomBytes(600, 99);
  encoder::RenderOptions options;
  options.Family = GetParam().Family;
  options.SampleRate = GetParam().Rate;
  options.Bits = 8;
  options.Invert = GetParam().Invert;
  options.Copies = GetParam().Copies;
  const encoder::RenderedTape rendered = encoder::RenderTape(std::span(&image, 1), options);
  const std::vector<std::uint8_t> samples(rendered.Pcm().begin(), rendered.Pcm().end());
  const std::uint64_t before = BlockReadingsMade();
  const ScanResult scan = ScanRecording(samples, GetParam().Rate);
  EXPECT_EQ(BlockReadingsMade() - before, GetParam().Readings);
  ASSERT_EQ(scan.Programs.size(), 1u);
  EXPECT_TRUE(scan.Programs[0].Verified());
  EXPECT_EQ(scan.Programs[0].Image(), image.Bytes());
}

INSTANTIATE_TEST_SUITE_P(Tapes, ReadingCostTest,
                         ::testing::Values(CostCase{"Mz700Upright", tape::Family::Mz700, 22050, false, 2, 2},
                                           CostCase{"Mz700Inverted", tape::Family::Mz700, 22050, true, 2, 2},
                                           CostCase{"Mz700At44k", tape::Family::Mz700, 44100, true, 2, 2},
                                           CostCase{"Mz80BUpright", tape::Family::Mz80B, 22050, false, 2, 2},
                                           CostCase{"Mz80BInverted", tape::Family::Mz80B, 22050, true, 2, 2},
                                           CostCase{"Mz80BOneCopy", tape::Family::Mz80B, 22050, false, 1, 2},
                                           CostCase{"Mz80BOneCopyInverted", tape::Family::Mz80B, 22050, true,
                                                    1, 2},
                                           CostCase{"Mz80BAt44k", tape::Family::Mz80B, 44100, false, 2, 2}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
