// Frames read after a slip (an edge lost or added): no frame read out of step is handed on
// as read in step, however long the slip goes unnoticed.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recovery/frame_reader.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

constexpr double kShort = 12;
constexpr double kLong = 23;

struct SlipCase {
  std::string Name;
  std::size_t Pulse;  // where in the copy (a pulse index) the edge goes missing or is added
  bool Lost;          // lost: the pulse and the next run together; else the pulse is split
  int Edges = 1;      // lost or added two pulses apart: beyond two, no neighbouring step is in step
};

// The frames of `bytes` as pulse edges, a gap of short pulses after them.
std::vector<double> EdgesOf(const std::vector<std::uint8_t>& bytes, const SlipCase& slip) {
  std::vector<double> periods;
  for (const std::uint8_t byte : bytes) {
    periods.push_back(kLong);
    for (int bit = 7; bit >= 0; --bit) periods.push_back((byte >> bit & 1) != 0 ? kLong : kShort);
  }
  for (int edge = 0; edge < slip.Edges; ++edge) {
    const std::size_t at = slip.Pulse + static_cast<std::size_t>(2 * edge);
    if (slip.Lost) {
      periods[at] += periods[at + 1];
      periods.erase(periods.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    } else {
      periods[at] /= 2;
      periods.insert(periods.begin() + static_cast<std::ptrdiff_t>(at), periods[at]);
    }
  }
  periods.insert(periods.end(), 100, kShort);
  std::vector<double> edges{0};
  for (const double period : periods) edges.push_back(edges.back() + period);
  return edges;
}

class SlipTest : public ::testing::TestWithParam<SlipCase> {};

// Out of step by a pulse, a frame begins with a bit of its byte or the one before: with
// those bits all 1 for a dozen bytes, every frame there starts long, and the reading falls
// out of step only where that run ends.
TEST_P(SlipTest, FramesReadOutOfStepAreNotTrusted) {
  std::vector<std::uint8_t> bytes(120);
  for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<std::uint8_t>(b * 37 + 11);
  for (std::size_t b = 40; b <= 53; ++b) bytes[b] |= 0x81;
  bytes[54] &= 0x7E;
  bytes[55] &= 0x7E;
  const std::vector<double> edges = EdgesOf(bytes, GetParam());
  const PulseTrain train(edges);
  const CopyFrames copy =
      ReadCopyFrames(train, 0, train.Count(), {kShort, kLong, 0}, bytes.size(), true, CopyRole::First);

  // Followed, the slip leaves one segment; else the framing may be found again in a second,
  // placed by the copy's end.
  if (copy.Segments == 1) {
    ASSERT_EQ(copy.Frames.size(), bytes.size());
  }
  std::size_t distrusted = 0;
  for (std::size_t f = 0; f < copy.Frames.size(); ++f) {
    const Frame& frame = copy.Frames[f];
    if (frame.Slipped || (copy.Segments > 1 && frame.Margin() == 0)) {
      ++distrusted;
      continue;
    }
    const std::size_t b = frame.Segment == 0 ? f : bytes.size() - (copy.Frames.size() - f);
    EXPECT_EQ(frame.Value, bytes.at(b)) << "byte " << b;
  }
  // Only the frames about the slip are given up.
  EXPECT_LE(distrusted, 24u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlipTest,
                         ::testing::Values(SlipCase{"EdgeLost", 38 * 9 + 3, true},
                                           SlipCase{"EdgeAdded", 38 * 9 + 5, false},
                                           SlipCase{"ThreeEdgesLost", 38 * 9 + 3, true, 3},
                                           SlipCase{"ThreeEdgesAdded", 38 * 9 + 5, false, 3}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
