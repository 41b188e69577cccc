/*
 * Checks how positions and selections are written as text, with the view's offset added to
 * positions measured from its left edge.
 */
#include "view/readout_text.h"

#include <gtest/gtest.h>

namespace tapirex::view {
namespace {

// Fractions round to seven significant digits, while 12345678 keeps all eight of its digits.
TEST(ReadoutText, NumbersArePlainDecimalsWithoutTrailingZeros) {
  const std::pair<float, const char*> cases[] = {
      {1250, "1250"},
      {0, "0"},
      {-0.0f, "0"},
      {0.5f, "0.5"},
      {1.0f / 3, "0.3333333"},
      {262196.5f, "262196.5"},
      {12345678, "12345678"},
      {327680000, "327680000"},
      {-42.25f, "-42.25"},
      {0.30517578f, "0.3051758"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text) << value;
  EXPECT_EQ(NumberText(0.5f, ','), "0,5");
}

// The end is offset plus start plus width, 1000 + 250 + 61 = 1311. The width in brackets loses its
// fraction without rounding: 20.75 shows as 20.
TEST(ReadoutText, SelectionTextGivesFirstPositionEndAndWholeWidth) {
  EXPECT_EQ(SelectionText(1000, {250, 61}), "Select = 1250 to 1311 (61)");
  EXPECT_EQ(SelectionText(0, {10.5f, 20.75f}), "Select = 10.5 to 31.25 (20)");
}

TEST(ReadoutText, PositionTextHasNoSpaceAfterTheEqualsSign) {
  EXPECT_EQ(PositionText(1000, 25), "Position =1025");
  EXPECT_EQ(PositionText(0, 2.5f, ','), "Position =2,5");
}

}  // namespace
}  // namespace tapirex::view
