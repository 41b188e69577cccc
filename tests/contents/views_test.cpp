// The text, dump and disassembly views, and which lines a damaged range marks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "contents/bytes_on_tape.h"
#include "contents/sharp_text.h"
#include "contents/views.h"

namespace tapirex::contents {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SharpText, EveryCodeShowsAsSomethingAndNoTwoAlike) {
  std::vector<std::string> seen;
  for (int code = 0; code < 256; ++code) {
    const std::string text = SharpCharacter(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(text.empty()) << code;
    for (const std::string& other : seen) EXPECT_NE(text, other) << "code " << code;
    seen.push_back(text);
  }
  EXPECT_EQ(SharpText(Bytes{'A', 0xA1, 0x16, 0xC8, 0xE4}), "Aa\u27E8CLR\u27E9\u2588\u27E8E4\u27E9");
}

TEST(TextView, BreaksAtCarriageReturnsAndEvery64Bytes) {
  Bytes body = {'H', 0x92, 0x0D, 0x0D};
  body.insert(body.end(), 70, 'X');
  const ViewLines lines = TextView(body);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].Text, "He");
  EXPECT_EQ(lines[0].Length, 3u);  // the carriage return is the line's too
  EXPECT_EQ(lines[1].Text, "");
  EXPECT_EQ(lines[2].Text, std::string(64, 'X'));
  EXPECT_EQ(lines[3].Offset, 4u + 64u);
  EXPECT_EQ(lines[3].Text, std::string(6, 'X'));
}

TEST(DumpView, ShowsAddressOffsetHexAndCharacters) {
  Bytes body(20);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(0x41 + i);
  const ViewLines lines = DumpView(body, 0xFFF8);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text, "FFF8  0000  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP");
  EXPECT_EQ(lines[1].Text, "0008  0010  51 52 53 54" + std::string(36, ' ') + "  QRST");
  EXPECT_EQ(lines[1].Offset, 16u);
  EXPECT_EQ(lines[1].Length, 4u);
}

std::vector<std::string> Texts(const ViewLines& lines) {
  std::vector<std::string> texts;
  for (const ViewLine& line : lines) texts.push_back(line.Text);
  return texts;
}

TEST(Disassembly, InstructionsWithTheirBytesAndTheEntryMarked) {
  const Bytes body = {
      0x00,                    // data before the entry point
      0x3E, 0x12,              // LD A,#12
      0xDD, 0x7E, 0xFE,        // LD A,(IX-2): the library writes the displacement as 32 bits
      0xFD, 0xCB, 0x05, 0x06,  // RLC (IY+5): the library counts five bytes
      0x18, 0xFE,              // JR to itself
      0xED, 0x00,              // not an instruction
      0xC3, 0x00,              // a jump the body ends inside
  };
  EXPECT_EQ(Texts(Disassembly(body, 0x1200, 0x1201)), (std::vector<std::string>{
                                                          "1200  00           NOP",
                                                          "1201  3E 12        LD A,#12  \u25B6 exec",
                                                          "1203  DD 7E FE     LD A,(IX-#02)",
                                                          "1206  FD CB 05 06  RLC (IY+#05)",
                                                          "120A  18 FE        JR #120A",
                                                          "120C  ED 00        NOP*",
                                                          "120E  C3 00        DB #C3,#00",
                                                      }));
}

TEST(Disassembly, WalkIsCutToMeetTheEntryPoint) {
  // From the load address, 21 34 12 is LD HL,#1234; the entry point is its second byte.
  const ViewLines lines = Disassembly(Bytes{0x21, 0x34, 0x12, 0xC9}, 0x5000, 0x5001);
  EXPECT_EQ(Texts(lines),
            (std::vector<std::string>{"5000  21           DB #21", "5001  34           INC (HL)  \u25B6 exec",
                                      "5002  12           LD (DE),A", "5003  C9           RET"}));
  EXPECT_EQ(Texts(Disassembly(Bytes{0xC9}, 0x5000, 0x1200)).back(), "[exec 1200 lies outside the body]");
}

TEST(ListView, PicksTheViewFromTheAttribute) {
  const Bytes basic = {0x06, 0x00, 0x0A, 0x00, 0x8F, 0x0D, 0x00, 0x00};
  tape::HeaderFields fields;
  fields.Attribute = 0x02;
  EXPECT_EQ(ListView(fields, basic).Kind, ViewKind::Listing);
  EXPECT_EQ(ListView(fields, basic).Dialect, Basic::Sp5025);
  EXPECT_EQ(ListView(fields, basic, Basic::Sa5510).Dialect, Basic::Sa5510);
  fields.Attribute = 0x01;
  EXPECT_EQ(ListView(fields, basic).Kind, ViewKind::Disassembly);
  EXPECT_EQ(ListView(fields, basic, Basic::Mz1z013b).Kind, ViewKind::Listing);
  fields.Attribute = 0x03;
  EXPECT_EQ(ListView(fields, basic).Kind, ViewKind::Text);
}

TEST(ShowsDamage, ALineIsMarkedWhenARangeTouchesItsBytes) {
  const std::vector<std::pair<std::size_t, std::size_t>> damaged = {{10, 12}, {40, 40}};
  EXPECT_FALSE(ShowsDamage({0, 10, "x"}, damaged));
  EXPECT_TRUE(ShowsDamage({0, 11, "x"}, damaged));
  EXPECT_TRUE(ShowsDamage({12, 5, "x"}, damaged));
  EXPECT_FALSE(ShowsDamage({13, 27, "x"}, damaged));
  EXPECT_TRUE(ShowsDamage({13, 28, "x"}, damaged));
  EXPECT_FALSE(ShowsDamage({11, 0, "note"}, damaged));
}

TEST(BytesOnTape, PlacesFramesByTheirPulses) {
  // 0x00 is a long and eight shorts, 0xFF nine longs; the checksum (eight 1 bits: 0x00 0x08)
  // follows. MZ-700 pulses: short 504 us, long 958 us.
  const Bytes data = {0x00, 0xFF};
  const double zero = 958 + 8 * 504, ones = 9 * 958.0;
  const double checksum = 2 * 958 + 15 * 504 + 958;
  const double total = zero + ones + checksum;
  const auto [start, end] = BytesOnTape(data, 1, 1, 1000, 1000 + total, tape::Family::Mz700);
  EXPECT_DOUBLE_EQ(start, 1000 + zero);
  EXPECT_DOUBLE_EQ(end, 1000 + zero + ones);
  // Stretched to where the copy lies, and cut to the data.
  const auto [from, to] = BytesOnTape(data, 0, 10, 0, total / 2, tape::Family::Mz700);
  EXPECT_DOUBLE_EQ(from, 0);
  EXPECT_DOUBLE_EQ(to, (zero + ones) / 2);
}

}  // namespace
}  // namespace tapirex::contents
