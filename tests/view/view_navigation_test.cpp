/*
 * Checks the arithmetic behind zooming, paging, scrolling and dragging, where a view is an offset
 * into the recording and a width, both in samples. The tests pass plain numbers in and compare the
 * results, so they need no widget and share no state.
 */
#include "view/view_navigation.h"

#include <gtest/gtest.h>

namespace tapirex::view {
namespace {

// The selection starts relative to the view, so the new offset is 1000 + 250.
TEST(ViewNavigation, ZoomShowsExactlyTheSelection) {
  const ViewWindow zoomed = ZoomToSelection({1000, 5000}, {250, 61});
  EXPECT_FLOAT_EQ(zoomed.Offset, 1250);
  EXPECT_FLOAT_EQ(zoomed.Width, 61);
}

TEST(ViewNavigation, FitSpansTheRecordingAndKeepsTheWidthWithoutOne) {
  const ViewWindow fitted = Fit({300, 61}, 524392);
  EXPECT_FLOAT_EQ(fitted.Offset, 0);
  EXPECT_FLOAT_EQ(fitted.Width, 524392);  // one less than the width a drop sets

  const ViewWindow empty = Fit({300, 61}, 0);
  EXPECT_FLOAT_EQ(empty.Offset, 0);
  EXPECT_FLOAT_EQ(empty.Width, 61);
}

struct PageCase {
  float Offset;
  float Width;
  PageDirection Direction;
  // True pages by the whole width instead of a fifth of it.
  bool AnyModifier;
  std::int32_t SampleCount;
  float Expected;
};

// With a width of 5000 a plain page moves 1000, so going back from 3000 gives 2000 and from 300
// stops at 0.
TEST(ViewNavigation, PagesByAFifthOrAWholeViewAndClampsToTheRecording) {
  const PageCase cases[] = {
      {0, 5000, PageDirection::Forward, false, 100000, 1000},
      {0, 5000, PageDirection::Forward, true, 100000, 5000},
      {99500, 5000, PageDirection::Forward, false, 100000, 100000},  // stops at SampleCount
      {99500, 5000, PageDirection::Forward, true, 100000, 100000},   // not SampleCount - W
      {300, 5000, PageDirection::Back, true, 100000, 0},
      {300, 5000, PageDirection::Back, false, 100000, 0},
      {3000, 5000, PageDirection::Back, false, 100000, 2000},
      {100000, 5000, PageDirection::Forward, false, 100000, 100000},  // already clamped
  };
  for (const PageCase& c : cases) {
    EXPECT_FLOAT_EQ(PagedOffset({c.Offset, c.Width}, c.Direction, c.AnyModifier, c.SampleCount), c.Expected)
        << "offset " << c.Offset << " modifier " << c.AnyModifier;
  }
}

// The bar runs from 0 to 10000, and its fraction of that range is multiplied by the width: half of
// 524393 is 262196.5.
TEST(ViewNavigation, ScrollBarCoversOneViewWidth) {
  EXPECT_FLOAT_EQ(ScrolledOffset(10000, 61), 61);
  EXPECT_FLOAT_EQ(ScrolledOffset(5000, 524393), 262196.5f);
  EXPECT_FLOAT_EQ(ScrolledOffset(0, 524393), 0);
}

// The width is 10000 times two to the level, so level -15 gives 10000 / 32768.
TEST(ViewNavigation, ZoomLevelsArePowersOfTwoOfTenThousand) {
  EXPECT_FLOAT_EQ(ZoomLevelWidth(-15), 0.30517578f);
  EXPECT_FLOAT_EQ(ZoomLevelWidth(-1), 5000);
  EXPECT_FLOAT_EQ(ZoomLevelWidth(0), 10000);
  EXPECT_FLOAT_EQ(ZoomLevelWidth(1), 20000);
  EXPECT_FLOAT_EQ(ZoomLevelWidth(15), 327680000);
}

// The width is the distance plus one, |100 - 40| + 1 = 61, so a press without movement still
// selects one sample.
TEST(ViewNavigation, DragWidthCountsThePressPositionEitherSide) {
  EXPECT_FLOAT_EQ(DraggedSelectionWidth(100, 40), 61);
  EXPECT_FLOAT_EQ(DraggedSelectionWidth(100, 160), 61);
  EXPECT_FLOAT_EQ(DraggedSelectionWidth(100, 100), 1);
}

// A press at 0.5 rounds to 0 and so starts no drag; a drag to zero or below gives no offset
// either.
TEST(ViewNavigation, OverviewDragStartsOnlyRightOfZero) {
  EXPECT_EQ(OverviewPressPosition(0.5f), 0);
  EXPECT_EQ(OverviewPressPosition(1.5f), 2);  // ties to even
  EXPECT_EQ(OverviewPressPosition(2.5f), 2);
  EXPECT_FALSE(OverviewDragOffset(0, 5000).has_value());
  EXPECT_FALSE(OverviewDragOffset(2, 0).has_value());
  EXPECT_FALSE(OverviewDragOffset(2, -30).has_value());
  EXPECT_FLOAT_EQ(OverviewDragOffset(2, 1234.5f).value(), 1234.5f);
}

// The value scales by new width over old, 1080 * 16110 / 8055 = 2160; an old width of 0 cannot be
// divided by, so the value stays.
TEST(ViewNavigation, OverlaysKeepTheirScreenPlaceWhenTheScaleChanges) {
  EXPECT_FLOAT_EQ(ReexpressForWidth(1080, 8055, 16110), 2160);
  EXPECT_FLOAT_EQ(ReexpressForWidth(1080, 0, 16110), 1080);  // no old scale to keep
}

}  // namespace
}  // namespace tapirex::view
