#include "view/header_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace tapirex::view {
namespace {

// The name may fill bytes 1 to 17 at most; an eighteenth byte would land on 0x12 and be
// overwritten by the size.
std::vector<std::uint8_t> Header(std::uint8_t attribute, const std::vector<std::uint8_t>& name) {
  std::vector<std::uint8_t> header(128, 0);
  header[0] = attribute;
  for (std::size_t i = 0; i < name.size(); ++i) header[1 + i] = name[i];
  header[0x12] = 0x80;  // size 0x0080, little-endian
  header[0x14] = 0x00;
  header[0x15] = 0x12;  // load 0x1200
  header[0x16] = 0x34;
  header[0x17] = 0x12;  // exec 0x1234
  return header;
}

TEST(HeaderLine, ShowsNameTypeSizeAndAddresses) {
  struct Case {
    std::vector<std::uint8_t> Block;
    bool Verified;
    const char* Line;
  } const cases[] = {
      {Header(0x01, {'H', 'E', 'L', 'L', 'O', 0x0D, 'X'}), true,
       "\"HELLO\", attribute 01 machine code, size 0080, load 1200, exec 1234, verified"},
      {Header(0x02, {'G', 0x05, 'M', 0x0D}), false,
       "\"G.M\", attribute 02 BASIC program, size 0080, load 1200, exec 1234, not verified"},
      // Small letters in the machine's own codes, as info and scan show them.
      {Header(0x01, {'M', 0xB7, 0xB7, 0xB0, 0x0D}), true,
       "\"Moon\", attribute 01 machine code, size 0080, load 1200, exec 1234, verified"},
      // A name of all 17 bytes without its end mark stops at its field.
      {Header(0x7F, std::vector<std::uint8_t>(17, 'A')), true,
       "\"AAAAAAAAAAAAAAAAA\", attribute 7F unknown, size 0080, load 1200, exec 1234, verified"},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderLine(c.Block, c.Verified), c.Line);
}

// 128 bytes is a minimum, not an exact length: a 300-byte block still gives a line.
TEST(HeaderLine, NothingForABlockShorterThanAHeader) {
  EXPECT_EQ(HeaderLine(std::vector<std::uint8_t>(127, 0x41), true), "");
  EXPECT_NE(HeaderLine(std::vector<std::uint8_t>(300, 0x41), true), "");
}

}  // namespace
}  // namespace tapirex::view
