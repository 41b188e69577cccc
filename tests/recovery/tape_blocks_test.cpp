// The blocks of both polarities merged into the tape's blocks, each read first in the
// polarity its mark says: on a clean tape that reading verifies, so each block is read once.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "encoder/tape_renderer.h"
#include "recovery/block_reader.h"
#include "recovery/edge_finder.h"
#include "recovery/tape_blocks.h"
#include "sharp_tape.h"
#include "tape/image.h"

namespace tapirex::recovery {
namespace {

using tape::Family;

struct Saved {
  std::vector<std::uint8_t> Samples;
  tape::TapeImage Image;
};

Saved SavedTape(Family family, bool invert, int rate) {
  Saved saved;
  const std::vector<std::uint8_t> header = testing::HeaderBytes({'P', 'O', 'L'}, 200);
  std::copy(header.begin(), header.end(), saved.Image.Header.begin());
  saved.Image.Body = testing::PseudoRandomBytes(200, 3);
  encoder::RenderOptions options;
  options.Family = family;
  options.SampleRate = rate;
  options.Bits = 8;
  options.Invert = invert;
  const encoder::RenderedTape tape = encoder::RenderTape(std::span(&saved.Image, 1), options);
  saved.Samples.assign(tape.Pcm().begin(), tape.Pcm().end());
  return saved;
}

class FirstPolarityTest : public ::testing::TestWithParam<int> {};

TEST_P(FirstPolarityTest, TheFirstReadingOfEachBlockVerifies) {
  const int rate = GetParam();
  std::array<std::size_t, 2> firstOfHeader{};
  for (const bool invert : {false, true}) {
    SCOPED_TRACE(invert ? "inverted" : "upright");
    const Saved saved = SavedTape(Family::Mz700, invert, rate);
    const EdgeTimes edges = FindEdges(std::span<const std::uint8_t>(saved.Samples), rate);
    const std::array<PulseTrain, 2> trains{PulseTrain(edges.Rising), PulseTrain(edges.Falling)};
    const std::array<std::vector<BlockLocation>, 2> blocks{FindBlocks(trains[kRising], rate),
                                                           FindBlocks(trains[kFalling], rate)};
    const std::vector<TapeBlock> merged = MergePolarities(trains, blocks);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].Location().Kind, BlockKind::Header);
    EXPECT_EQ(merged[1].Location().Kind, BlockKind::Body);
    for (const TapeBlock& block : merged) {
      EXPECT_TRUE(block.Found[kRising] && block.Found[kFalling]);
      const bool header = block.Location().Kind == BlockKind::Header;
      const std::vector<std::uint8_t> bytes =
          header ? std::vector<std::uint8_t>(saved.Image.Header.begin(), saved.Image.Header.end())
                 : saved.Image.Body;
      const BlockResult read = ReadBlock(trains[block.First], block.Location(), {bytes.size(), true});
      EXPECT_TRUE(read.Verified());
      EXPECT_EQ(read.Data, bytes);
    }
    firstOfHeader[invert ? 1 : 0] = merged[0].First;
  }
  // Saved the other way up, read first the other way.
  EXPECT_NE(firstOfHeader[0], firstOfHeader[1]);
}

INSTANTIATE_TEST_SUITE_P(Rates, FirstPolarityTest, ::testing::Values(22050, 44100),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

// Blocks given by where their marks lie, on trains whose pulses are ten samples each in
// both polarities.
struct Found {
  std::size_t Mark;  // pulse where the mark begins; the data begins 40 pulses on
  int Longs;
  int Shorts;
  // The mark's first pulse, in samples, where a short lasts 10 and a long 20; 0 where the
  // block's timing is not known.
  double FirstLong = 0;
};

struct MergeCase {
  std::string Name;
  std::vector<Found> Rising;
  std::vector<Found> Falling;
  // Per merged block: found in rising, in falling, read first in falling.
  std::vector<std::array<bool, 3>> Merged;
};

std::vector<BlockLocation> Locations(const std::vector<Found>& found) {
  std::vector<BlockLocation> blocks;
  for (const Found& f : found) {
    BlockLocation block;
    block.Kind = f.Longs >= 30 ? BlockKind::Header : BlockKind::Body;
    block.LeaderStart = f.Mark - 100;
    block.MarkStart = f.Mark;
    block.DataStart = f.Mark + 40;
    block.MarkLongs = f.Longs;
    block.MarkShorts = f.Shorts;
    if (f.FirstLong > 0) block.Timing = {10, 20, 0};
    blocks.push_back(block);
  }
  return blocks;
}

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

// Pulses of ten samples, but where a block's mark begins with a first long given.
std::vector<double> EdgesFor(const std::vector<Found>& found) {
  std::vector<double> periods(10000, 10.0);
  for (const Found& f : found)
    if (f.FirstLong > 0) periods[f.Mark] = f.FirstLong;
  std::vector<double> edges{0};
  for (const double period : periods) edges.push_back(edges.back() + period);
  return edges;
}

TEST_P(MergeTest, MergesByWhereTheMarksLie) {
  const std::vector<double> rising = EdgesFor(GetParam().Rising);
  const std::vector<double> falling = EdgesFor(GetParam().Falling);
  const std::array<PulseTrain, 2> trains{PulseTrain(rising), PulseTrain(falling)};
  const std::vector<TapeBlock> merged =
      MergePolarities(trains, {Locations(GetParam().Rising), Locations(GetParam().Falling)});
  ASSERT_EQ(merged.size(), GetParam().Merged.size());
  for (std::size_t b = 0; b < merged.size(); ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(merged[b].Found[kRising].has_value(), GetParam().Merged[b][0]);
    EXPECT_EQ(merged[b].Found[kFalling].has_value(), GetParam().Merged[b][1]);
    EXPECT_EQ(merged[b].First == kFalling, GetParam().Merged[b][2]);
  }
}

// A mark read from the wrong half of its pulses counts one short more (40 + 41 for the
// MZ-700's 40 + 40), and its first long is half a short and half a long; where both
// polarities' marks are alike in both, most blocks' marks decide.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        MergeCase{"MarkTellsRising", {{1000, 40, 40}}, {{1001, 40, 41}}, {{true, true, false}}},
        MergeCase{"MarkTellsFalling", {{1000, 40, 41}}, {{1000, 40, 40}}, {{true, true, true}}},
        MergeCase{"AlikeMarksFollowTheRest",
                  {{1000, 40, 40}, {3000, 20, 21}, {5000, 40, 40}},
                  {{1000, 40, 40}, {3000, 20, 20}, {5000, 40, 40}},
                  {{true, true, true}, {true, true, true}, {true, true, true}}},
        MergeCase{"FirstLongTellsFalling",
                  {{1000, 40, 41, 15}, {3000, 20, 21, 15}},
                  {{1000, 40, 41, 20}, {3000, 20, 21, 19}},
                  {{true, true, true}, {true, true, true}}},
        MergeCase{"FirstLongTellsRising", {{1000, 20, 21, 21}}, {{1000, 20, 21, 15}}, {{true, true, false}}},
        // A tenth of a short either way is noise, not the wrong half.
        MergeCase{"FirstLongsAlike", {{1000, 20, 21, 19}}, {{1000, 20, 21, 20}}, {{true, true, false}}},
        MergeCase{
            "AlikeMarksAndNothingElseTellsRising", {{1000, 20, 20}}, {{1000, 20, 20}}, {{true, true, false}}},
        // Marks that do not lie over each other are two blocks, in tape order.
        MergeCase{"FoundInOnePolarityOnly",
                  {{1000, 40, 40}, {5000, 20, 20}},
                  {{1000, 40, 41}, {3000, 20, 20}},
                  {{true, true, false}, {false, true, true}, {true, false, false}}},
        MergeCase{"NothingFound", {}, {}, {}}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
