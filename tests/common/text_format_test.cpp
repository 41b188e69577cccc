#include "common/text_format.h"

#include <gtest/gtest.h>

#include "common/rounding.h"

namespace tapirex::common {
namespace {

TEST(Rounding, TiesGoToEvenAndExtremesSaturate) {
  EXPECT_EQ(RoundToInt32(100.5), 100);
  EXPECT_EQ(RoundToInt32(101.5), 102);
  EXPECT_EQ(RoundToInt32(-0.5), 0);
  EXPECT_EQ(RoundToInt32(-1.5), -2);
  EXPECT_EQ(RoundToInt32(1e300), 2147483647);
  EXPECT_EQ(RoundToInt32(-1e300), -2147483647 - 1);
  EXPECT_EQ(RoundToInt32(std::nan("")), 0);
}

TEST(TextFormat, HexTexts) {
  EXPECT_EQ(HexText(0), "0");
  EXPECT_EQ(HexText(799), "31F");
  EXPECT_EQ(HexText(65536 + 799), "1031F");
  EXPECT_EQ(HexByte(10), "0A");
  EXPECT_EQ(HexByte(255), "FF");
  EXPECT_EQ(HexByte(0), "00");
}

TEST(TextFormat, FixedDecimalsUseTheGivenSeparator) {
  EXPECT_EQ(FormatFixed(5.53f, 2, '.'), "5.53");
  EXPECT_EQ(FormatFixed(5.53 * 1.5, 3, '.'), "8.295");
  EXPECT_EQ(FormatFixed(1.67, 2, ','), "1,67");
  EXPECT_EQ(FormatFixed(2, 2, '.'), "2.00");
}

TEST(TextFormat, PrintableTextEscapesWhatATerminalWouldObey) {
  EXPECT_EQ(PrintableText("tape 1.wav"), "tape 1.wav");
  EXPECT_EQ(PrintableText("a\nb\tc\r"), "a\\nb\\tc\\r");
  EXPECT_EQ(PrintableText("\x1B[2Jgone\x7F"), "\\x1B[2Jgone\\x7F");
  EXPECT_EQ(PrintableText("caf\xC3\xA9"), "caf\xC3\xA9");  // UTF-8 is left as it is
}

TEST(TextFormat, LeadingNumberReadsLikeACaptionConversion) {
  EXPECT_EQ(LeadingNumber("120", '.'), 120);
  EXPECT_EQ(LeadingNumber("1.50", '.'), 1.5);
  EXPECT_EQ(LeadingNumber("1,67", ','), 1.67);
  EXPECT_EQ(LeadingNumber(" 12abc", '.'), 12);
  EXPECT_EQ(LeadingNumber("-3", '.'), -3);
  EXPECT_FALSE(LeadingNumber("abc", '.'));
  EXPECT_FALSE(LeadingNumber("", '.'));
}

}  // namespace
}  // namespace tapirex::common
