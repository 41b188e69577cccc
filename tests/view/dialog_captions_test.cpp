/*
 * Checks the captions made from scroll values and the height of the threshold line, which is
 * worked out from the caption text and not from the scroll value.
 */
#include "view/dialog_captions.h"

#include <gtest/gtest.h>

namespace tapirex::view {
namespace {

TEST(DialogCaptions, ThresholdIsMaxMinusValue) {
  EXPECT_EQ(ThresholdCaption(kThresholdScrollDesign), "120");
  EXPECT_EQ(ThresholdCaption(0), "255");
  EXPECT_EQ(ThresholdCaption(255), "0");
}

// The caption is 2 minus a hundredth of the scroll value, so 33 gives 1.67.
TEST(DialogCaptions, RatioHasTwoDecimalsInTheLocalesSeparator) {
  EXPECT_EQ(RatioCaption(kRatioScrollDesign, '.'), "1.50");
  EXPECT_EQ(RatioCaption(0, '.'), "2.00");
  EXPECT_EQ(RatioCaption(100, '.'), "1.00");
  EXPECT_EQ(RatioCaption(33, '.'), "1.67");
  EXPECT_EQ(RatioCaption(33, ','), "1,67");
}

TEST(DialogCaptions, ThresholdLineFollowsTheCaption) {
  EXPECT_FLOAT_EQ(ThresholdLineY("120", '.'), 135);
  EXPECT_FLOAT_EQ(ThresholdLineY("0", '.'), 255);  // the bottom edge, though a run uses 120
  EXPECT_FLOAT_EQ(ThresholdLineY("255", '.'), 0);
}

}  // namespace
}  // namespace tapirex::view
