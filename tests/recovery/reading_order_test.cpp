// A block read from its readings in turn: the first that verifies stands and says which it
// was; a reading left out of the list is never tried; a polarity read first that does not
// verify hands on to the other.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "recovery/edge_finder.h"
#include "recovery/reading_order.h"
#include "recovery/tape_blocks.h"
#include "recovery/tape_timing.h"
#include "recovery_sweep.h"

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

void Play(Tape& tape, int copies, double snrDb, std::uint32_t seed) {
  testing::Channel channel;
  channel.SnrDb = snrDb;
  channel.Seed = seed;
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

}  // namespace
}  // namespace tapirex::recovery
