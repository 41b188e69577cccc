// Block markers on a surface: which show, where, and which one a pointer is on.

#include "view/marker_spans.h"

#include <gtest/gtest.h>

#include <vector>

namespace tapirex::view {
namespace {

// One program: header leader, mark and data, a damaged stretch inside the data, then the
// body's leader.
const std::vector<Marker> kMarkers = {
    {{1000, 5000}, MarkerKind::Leader, 0, 0},      {{5000, 5100}, MarkerKind::Mark, 0, 0},
    {{5100, 9000}, MarkerKind::Data, 0, 0},        {{6000, 6200}, MarkerKind::Damaged, 0, 0},
    {{9500, 12000}, MarkerKind::SecondCopy, 0, 0}, {{20000, 22000}, MarkerKind::Leader, 0, 1},
};

TEST(VisibleMarkers, ClipsToTheWindowAndMeasuresFromItsLeftEdge) {
  struct Case {
    double Offset, Width;
    std::vector<MarkerRun> Expected;
  };
  const std::vector<Case> cases = {
      // Only the data and its damage overlap 5500 to 6500; the damage comes last.
      {5500, 1000, {{0, 1000, MarkerKind::Data, 0}, {500, 700, MarkerKind::Damaged, 0}}},
      // Between the blocks nothing shows; a span ending at the left edge does not either.
      {12000, 8000, {}},
      // The body's leader runs past the right edge.
      {19000, 2000, {{1000, 2000, MarkerKind::Leader, 0}}},
  };
  for (const Case& c : cases) {
    const std::vector<MarkerRun> runs = VisibleMarkers(kMarkers, c.Offset, c.Width, 0);
    ASSERT_EQ(runs.size(), c.Expected.size()) << c.Offset;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_FLOAT_EQ(runs[i].Left, c.Expected[i].Left) << c.Offset << " run " << i;
      EXPECT_FLOAT_EQ(runs[i].Right, c.Expected[i].Right) << c.Offset << " run " << i;
      EXPECT_EQ(runs[i].Kind, c.Expected[i].Kind) << c.Offset << " run " << i;
    }
  }
}

TEST(VisibleMarkers, NarrowSpansGrowAboutTheirMiddle) {
  // The 100-sample mark in a view of the whole tape, where a unit is 20 samples a pixel.
  const std::vector<MarkerRun> runs = VisibleMarkers(std::span(kMarkers).subspan(1, 1), 0, 40000, 400);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FLOAT_EQ(runs[0].Left, 4850);
  EXPECT_FLOAT_EQ(runs[0].Right, 5250);
}

TEST(VisibleMarkers, NothingShowsWithoutAWidth) {
  EXPECT_TRUE(VisibleMarkers(kMarkers, 0, 0, 0).empty());
  EXPECT_TRUE(VisibleMarkers(kMarkers, 0, -5, 0).empty());
}

TEST(MarkerAt, FindsTheBlockUnderOrNearestThePointer) {
  struct Case {
    double Position, Reach;
    std::optional<std::size_t> Expected;
  };
  const std::vector<Case> cases = {
      {6100, 0, 2},      // inside the damage: the data marker, not the damaged span
      {5000, 0, 1},      // the mark starts where the leader ends
      {9100, 300, 2},    // in the gap, nearer the first copy
      {9300, 300, 4},    // in the gap, nearer the second copy
      {9250, 100, {}},   // out of reach
      {15000, 5000, 4},  // the second copy ends 3000 before
      {500, 600, 0},     // before the first leader
  };
  for (const Case& c : cases) EXPECT_EQ(MarkerAt(kMarkers, c.Position, c.Reach), c.Expected) << c.Position;
}

TEST(Extents, SpanEveryMarkerOfTheBlockOrProgram) {
  const auto header = BlockExtent(kMarkers, 0, 0);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->Start, 1000);
  EXPECT_EQ(header->End, 12000);
  const auto program = ProgramExtent(kMarkers, 0);
  ASSERT_TRUE(program);
  EXPECT_EQ(program->End, 22000);
  EXPECT_FALSE(BlockExtent(kMarkers, 1, 0));
}

}  // namespace
}  // namespace tapirex::view
