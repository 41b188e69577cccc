// Edges found in pieces side by side are the edges found in one reading, wherever the
// pieces begin: in digital silence longer than a piece, in a leader, in the data, in noise.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "recovery/edge_finder.h"
#include "sharp_tape.h"
#include "tape_channel.h"

namespace tapirex::recovery {
namespace {

using testing::Channel;
using testing::SharpTape;

constexpr int kRate = 44100;
constexpr std::size_t kOnePiece = std::size_t{1} << 40;

// Three seconds of digital silence (more than the pieces and their lead-ins), then a
// header and a body with both copies, another silence and a short body alone.
SharpTape LongTape() {
  std::vector<std::uint8_t> body(1500);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 37 + 11);
  SharpTape tape;
  tape.Silence(3e6)
      .Block(testing::HeaderBytes({'P', 'I', 'E', 'C', 'E'}, 1500), true)
      .Block(body, false)
      .Silence(2e6)
      .Block(std::vector<std::uint8_t>(40, 0x5A), false, 1);
  return tape;
}

struct Reading {
  EdgeTimes Edges;
  std::vector<float> Level;
};

template <typename Sample>
Reading ReadInPieces(const std::vector<Sample>& samples, std::size_t pieceSamples) {
  Reading reading;
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<double> told;
  reading.Edges = FindEdgesInPieces(
      std::span<const Sample>(samples), kRate, pieceSamples,
      [&](double fraction) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        told.push_back(fraction);
      },
      &reading.Level);
  EXPECT_FALSE(told.empty());
  for (std::size_t i = 1; i < told.size(); ++i) EXPECT_LE(told[i - 1], told[i]);
  if (!told.empty()) {
    EXPECT_EQ(told.back(), 1.0);
  }
  return reading;
}

void ExpectSameReading(const Reading& inPieces, const Reading& atOnce) {
  // Exactly the same numbers, not merely close ones.
  EXPECT_EQ(inPieces.Edges.Rising, atOnce.Edges.Rising);
  EXPECT_EQ(inPieces.Edges.Falling, atOnce.Edges.Falling);
  EXPECT_EQ(inPieces.Edges.RisingConfidence, atOnce.Edges.RisingConfidence);
  EXPECT_EQ(inPieces.Edges.FallingConfidence, atOnce.Edges.FallingConfidence);
  EXPECT_TRUE(inPieces.Level == atOnce.Level);
}

struct PieceCase {
  std::string Name;
  std::size_t PieceSamples;  // rounded up to a whole number of the finder's restarts
};

class EdgesInPiecesTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(EdgesInPiecesTest, EightBitSamplesReadInPiecesGiveTheEdgesOfOneReading) {
  const std::vector<std::uint8_t> samples = LongTape().Render(kRate);
  const Reading atOnce = ReadInPieces(samples, kOnePiece);
  ASSERT_GT(atOnce.Edges.Rising.size(), 10000u);
  ExpectSameReading(ReadInPieces(samples, GetParam().PieceSamples), atOnce);
}

TEST_P(EdgesInPiecesTest, NoisyFloatSamplesReadInPiecesGiveTheEdgesOfOneReading) {
  Channel channel;
  channel.SnrDb = 10;
  const std::vector<float> samples = testing::Play(LongTape(), channel);
  ExpectSameReading(ReadInPieces(samples, GetParam().PieceSamples), ReadInPieces(samples, kOnePiece));
}

TEST_P(EdgesInPiecesTest, QuietSixteenBitSamplesReadInPiecesGiveTheEdgesOfOneReading) {
  Channel channel;
  channel.Peak = 0.001;
  channel.Bits = 16;
  channel.SnrDb = 30;
  const std::vector<float> samples = testing::Play(LongTape(), channel);
  ExpectSameReading(ReadInPieces(samples, GetParam().PieceSamples), ReadInPieces(samples, kOnePiece));
}

INSTANTIATE_TEST_SUITE_P(Pieces, EdgesInPiecesTest,
                         ::testing::Values(PieceCase{"Smallest", 1}, PieceCase{"About100000", 100000},
                                           PieceCase{"About400000", 400000}),
                         [](const auto& info) { return info.param.Name; });

TEST(EdgeFinderTest, TooFewSamplesGiveNoEdgesInAnyPieces) {
  for (const std::size_t pieceSamples : {std::size_t{1}, kOnePiece}) {
    EXPECT_TRUE(FindEdgesInPieces(std::vector<float>{}, kRate, pieceSamples).Rising.empty());
    EXPECT_TRUE(FindEdgesInPieces(std::vector<float>{0.5f}, kRate, pieceSamples).Rising.empty());
  }
}

}  // namespace
}  // namespace tapirex::recovery
