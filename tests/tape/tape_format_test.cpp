#include <gtest/gtest.h>

#include <vector>

#include "tape/checksum.h"
#include "tape/image.h"

namespace tapirex::tape {
namespace {

std::vector<std::uint8_t> ImageBytes(std::uint16_t size, std::size_t bodyBytes) {
  std::vector<std::uint8_t> bytes(kHeaderLength + bodyBytes, 0x5A);
  bytes[kSizeOffset] = static_cast<std::uint8_t>(size & 0xFF);
  bytes[kSizeOffset + 1] = static_cast<std::uint8_t>(size >> 8);
  return bytes;
}

TEST(TapeHeader, FieldsNameAndType) {
  std::vector<std::uint8_t> header(kHeaderLength, 0);
  const std::vector<std::uint8_t> start = {0x01, 'S',  'C', 'R',  'E',  'E',  'N',  ' ',  0x92, 0xA6,
                                           0x5E, 0x0D, 'X', 0xDC, 0x05, 0x00, 0x12, 0x34, 0x12};
  std::copy(start.begin(), start.end(), header.begin());
  header[kSizeOffset] = 0xDC;
  header[kSizeOffset + 1] = 0x05;
  header[kLoadOffset] = 0x00;
  header[kLoadOffset + 1] = 0x12;
  header[kExecOffset] = 0x34;
  header[kExecOffset + 1] = 0x12;
  const HeaderFields fields = ParseHeader(header);
  EXPECT_EQ(fields.Attribute, 0x01);
  EXPECT_EQ(AttributeTypeName(fields.Attribute), "machine code");
  EXPECT_EQ(AttributeTypeName(0x77), "unknown");
  EXPECT_EQ(fields.Size, 1500);
  EXPECT_EQ(fields.Load, 0x1200);
  EXPECT_EQ(fields.Exec, 0x1234);
  // Lower case from the machine's own codes, '.' for a code with no readable form, and
  // nothing from after the terminator.
  EXPECT_EQ(NameText(fields.Name), "SCREEN ei.");
  // One table for every front end: the codes above the letters' and below the small
  // letters' are graphics, not text.
  const std::uint8_t codes[] = {'A', '/', 'B', 0x5E, 0x60, 0x7E, 0xA1, '*', '?'};
  EXPECT_EQ(NameText(codes), "A/B...a*?");
  // A header cut short leaves the fields it does not reach at 0.
  EXPECT_EQ(ParseHeader(std::span(header).first(19)).Size, 0);
}

TEST(TapeImage, RefusesMalformedFilesAndKeepsTheAnnouncedBody) {
  struct Case {
    const char* What;
    std::vector<std::uint8_t> Bytes;
    const char* Error;  // part of the message, or null when the image is sound
    std::size_t BodyLength;
    std::size_t Trailing;
  };
  const Case cases[] = {
      {"empty file", {}, "0 bytes, shorter than the 128-byte header", 0, 0},
      {"127 bytes", std::vector<std::uint8_t>(127, 0), "127 bytes, shorter than the 128-byte header", 0, 0},
      {"size beyond the file", ImageBytes(1500, 1499), "a body of 1500 bytes, but only 1499 follow it", 0, 0},
      {"empty body", ImageBytes(0, 0), nullptr, 0, 0},
      {"exact", ImageBytes(1500, 1500), nullptr, 1500, 0},
      {"bytes after the body", ImageBytes(3, 10), nullptr, 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const common::Result<TapeImage> image = ParseImage(c.Bytes, "prog.mzf");
    if (c.Error) {
      ASSERT_FALSE(image);
      EXPECT_NE(image.Failure().Message.find("prog.mzf: "), std::string::npos);
      EXPECT_NE(image.Failure().Message.find(c.Error), std::string::npos) << image.Failure().Message;
      continue;
    }
    ASSERT_TRUE(image) << image.Failure().Message;
    EXPECT_EQ(image.Value().Body.size(), c.BodyLength);
    EXPECT_EQ(image.Value().TrailingLength, c.Trailing);
    std::vector<std::uint8_t> announced(c.Bytes.begin(),
                                        c.Bytes.begin() + static_cast<long>(kHeaderLength + c.BodyLength));
    EXPECT_EQ(image.Value().Bytes(), announced);
  }
}

TEST(TapeChecksum, CountsOnesModulo65536HighByteFirst) {
  std::vector<std::uint8_t> block(8300, 0xFF);  // 66400 ones: 0x0360 after the wrap
  EXPECT_EQ(CountOnes(block), 66400u);
  EXPECT_EQ(ChecksumOf(block), 0x0360);
  block.insert(block.end(), {0x03, 0x60});
  EXPECT_TRUE(ChecksumMatches(block));
  block.back() = 0x61;
  EXPECT_FALSE(ChecksumMatches(block));
  EXPECT_TRUE(ChecksumMatches(std::vector<std::uint8_t>{0x00, 0x00}));
  EXPECT_FALSE(ChecksumMatches(std::vector<std::uint8_t>{0x00}));
}

}  // namespace
}  // namespace tapirex::tape
