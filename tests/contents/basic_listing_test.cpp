// Listings of small programs laid out byte by byte as each BASIC stores them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "contents/basic_listing.h"

namespace tapirex::contents {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One stored line: its length, its number, what it says, the BASIC's end mark.
Bytes Line(std::uint16_t number, std::initializer_list<std::uint8_t> said, std::uint8_t endMark) {
  const auto length = static_cast<std::uint16_t>(said.size() + 5);
  Bytes line = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8)};
  line.insert(line.end(), said);
  line.push_back(endMark);
  return line;
}

Bytes Program(std::initializer_list<Bytes> lines) {
  Bytes body;
  for (const Bytes& line : lines) body.insert(body.end(), line.begin(), line.end());
  body.push_back(0);
  body.push_back(0);
  return body;
}

std::vector<std::string> Texts(const ViewLines& lines) {
  std::vector<std::string> texts;
  for (const ViewLine& line : lines) texts.push_back(line.Text);
  return texts;
}

struct ListingCase {
  const char* What;
  Basic Dialect;
  Bytes Body;
  std::vector<std::string> Expected;
};

// Keywords from each table, strings (whose bytes are characters, never keywords), REM and
// DATA (whose text is kept), the stored number forms, and the end of a program.
std::vector<ListingCase> Cases() {
  constexpr std::uint8_t cr = 0x0D;
  return {
      {"SP-5025 keywords and a string holding keyword codes",
       Basic::Sp5025,
       Program({Line(10, {0x85, ' ', '"', 'H', 0x92, 0xB8, 0xB8, 0xB7, 0x11, '"'}, cr),
                Line(20, {0x87, ' ', 'I', 0xB6, '1', ' ', 0xAE, ' ', '1', '0', ':', 0x8D, ' ', 'I'}, cr),
                Line(30, {'A', 0xB6, 0xDB, 'A', ')', 0xBC, 'A', 0xCF, '2'}, cr),
                Line(40, {0x80, ' ', 'h', 0x92, 0x85}, cr),
                Line(50, {0x81, ' ', '1', ',', 0x92, ':', 0x8F}, cr)}),
       {"10 PRINT \"Hello\u27E8DOWN\u27E9\"", "20 FOR I=1 TO 10:NEXT I", "30 A=SQR(A)+A^2",
        // REM keeps a code that is a keyword elsewhere as the character it is (0x92 'e',
        // 0x85 placeholder); DATA up to its colon.
        "40 REM \u27E868\u27E9e\u27E885\u27E9", "50 DATA 1,e:END"}},
      {"SA-5510 statements after 0x80, functions and operators alone",
       Basic::Sa5510,
       Program({Line(10, {0x80, 0x88, ' ', 0xA4, '6', '5', ')'}, cr),
                Line(20, {0x80, 0x8B, ' ', 'A', 0x88, '2', ' ', 0x80, 0x8C, ' ', 0x80, 0x92}, cr),
                Line(30, {0x80, 0x8A, ' ', 'I', '=', '1', ' ', 0x9E, ' ', '9', ' ', 0x9F, ' ', '2'}, cr),
                Line(40, {'X', '=', 0xC1, '1', ')', '+', 0xC2, '1', ')', '+', 0xC3, '1', ')'}, cr),
                Line(50, {0x80, 0x80, ' ', 0x80, 0x88}, cr)}),
       {"10 PRINT CHR$(65)", "20 IF A>=2 THEN END", "30 FOR I=1 TO 9 STEP 2",
        // SIN( COS( TAN( in turn: a table that joined two entries would shift these.
        "40 X=SIN(1)+COS(1)+TAN(1)", "50 REM \u27E880\u27E9\u27E888\u27E9"}},
      {"1Z-013B keywords, prefixed keywords and stored numbers",
       Basic::Mz1z013b,
       Program(
           {Line(10, {0x9B, ':', 0xFE, 0xA6, ':', 0xFF, 0xC4, 0xF4, '"', '0', '0', '"'}, 0),
            Line(20, {'A',  0xF4, 0x15, 0x81, 0x00, 0x00, 0x00, 0x00, ':',  'B',  0xF4, 0x15, 0x80,
                      0x00, 0x00, 0x00, 0x00, ':',  'C',  0xF4, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00},
                 0),
            Line(30, {0xA0, ' ', 0x11, 0x00, 0xD0, ',', 0x15, 0x87, 0x62, 0x00, 0x00, 0x00}, 0),
            Line(40,
                 {0x93, ' ', 'A', 0xF3, 0x15, 0x94, 0x74, 0x24, 0x00, 0x00, ' ', 0xE2, ' ', 0x80, ' ', 0x0B,
                  0xE8, 0x03},
                 0),
            Line(50, {'X', 0xF4, 0xFF, 0x82, '(', 0xE4, 0xFB, 0x15, 0x82, 0x00, 0x00, 0x00, 0x00, ')'}, 0),
            Line(60, {0x97, ' ', 0x80, 0x15, '"', 0x00}, 0)}),
       {"10 CLS:CLR:TI$=\"00\"", "20 A=1:B=0.5:C=0", "30 POKE $D000,113", "40 IF A>=1000000 THEN GOTO 1000",
        "50 X=SIN(\u03C0/2)",
        // After REM nothing is a keyword or a number, and the end mark inside is a character.
        "60 REM \u27E880\u27E9\u27E8HOME\u27E9\"\u27E800\u27E9"}},
      {"unknown codes stay visible",
       Basic::Mz1z013b,
       Program({Line(10, {0x88, 0xFE, 0x90, 0xFF, 0xFE, 0x01}, 0)}),
       {"10 \u27E888\u27E9\u27E8FE\u27E9\u27E890\u27E9\u27E8FF\u27E9\u27E8FE\u27E9\u27E801\u27E9"}},
  };
}

TEST(BasicListing, EachBasicReadsItsKeywordsStringsAndNumbers) {
  for (const ListingCase& c : Cases()) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Texts(BasicListing(c.Body, c.Dialect)), c.Expected);
  }
}

TEST(BasicListing, EveryLineKnowsItsBytesAndTheyCoverTheProgram) {
  for (const ListingCase& c : Cases()) {
    SCOPED_TRACE(c.What);
    const ViewLines lines = BasicListing(c.Body, c.Dialect);
    std::size_t next = 0;
    for (const ViewLine& line : lines) {
      EXPECT_EQ(line.Offset, next);
      next = line.Offset + line.Length;
    }
    EXPECT_EQ(next, c.Body.size() - 2);  // all but the end mark
  }
}

TEST(BasicListing, EndsEarlyWhereTheBodyRunsOutOrALengthDoesNotFit) {
  const Bytes whole = Program({Line(10, {0x8F}, 0), Line(20, {0x98}, 0)});
  struct EarlyCase {
    const char* What;
    Bytes Body;
    std::vector<std::string> Expected;
  };
  const Bytes firstLine(whole.begin(), whole.begin() + 6);
  Bytes longLink = whole;
  longLink[6] = 0x40;  // the second line claims 64 bytes
  Bytes shortLink = whole;
  shortLink[6] = 0x03;  // shorter than a line can be
  const std::vector<EarlyCase> cases = {
      {"empty body", {}, {"[listing ends early at offset 0]"}},
      {"one byte", {0x06}, {"[listing ends early at offset 0]"}},
      {"no end mark", firstLine, {"10 PRINT", "[listing ends early at offset 6]"}},
      {"cut inside the second line",
       Bytes(whole.begin(), whole.begin() + 9),
       {"10 PRINT", "[listing ends early at offset 6]"}},
      {"a length past the body", longLink, {"10 PRINT", "[listing ends early at offset 6]"}},
      {"a length shorter than a line", shortLink, {"10 PRINT", "[listing ends early at offset 6]"}},
  };
  for (const EarlyCase& c : cases) {
    SCOPED_TRACE(c.What);
    const ViewLines lines = BasicListing(c.Body, Basic::Mz1z013b);
    EXPECT_EQ(Texts(lines), c.Expected);
    EXPECT_EQ(lines.back().Offset + lines.back().Length, c.Body.size()) << "the note covers the rest";
  }
}

TEST(BasicListing, GoesOnAfterADamagedLengthWhereLinesHoldTogetherAgain) {
  const Bytes whole =
      Program({Line(10, {0x8F}, 0), Line(20, {0x98}, 0), Line(30, {0x99}, 0), Line(40, {0x98}, 0)});
  for (const std::uint8_t damaged : {0x00, 0x02, 0xFF}) {
    SCOPED_TRACE(damaged);
    Bytes body = whole;
    body[6] = damaged;  // line 20's length
    const ViewLines lines = BasicListing(body, Basic::Mz1z013b);
    EXPECT_EQ(Texts(lines),
              (std::vector<std::string>{"10 PRINT", "[bytes at offsets 6 to 11 do not read as lines]",
                                        "30 STOP", "40 END"}));
    EXPECT_EQ(lines[1].Length, 6u);
  }
  // A lone plausible line after the break is not enough, nor one numbered before the last.
  Bytes body = whole;
  body[6] = 0;
  body[14] = 5;  // line 30 numbered 5
  EXPECT_EQ(Texts(BasicListing(body, Basic::Mz1z013b)).back(), "40 END");
  body[20] = 5;  // and line 40 too
  EXPECT_EQ(Texts(BasicListing(body, Basic::Mz1z013b)).back(),
            "[18 bytes after the program's end at offset 6]");
}

TEST(BasicListing, BytesAfterTheEndMarkAreNoted) {
  Bytes body = Program({Line(10, {0x8F}, 0)});
  body.insert(body.end(), {0xC3, 0x00, 0x12});
  const ViewLines lines = BasicListing(body, Basic::Mz1z013b);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].Text, "[3 bytes after the program's end at offset 6]");
  EXPECT_EQ(lines[1].Offset, 6u);
  EXPECT_EQ(lines[1].Length, 5u);
}

TEST(BasicListing, AnOperandCutByTheLineEndShowsItsBytes) {
  // 0x15 needs five bytes after it, 0x0B two; here the line ends first.
  const Bytes body = Program({Line(10, {'A', 0xF4, 0x15, 0x81, 0x00}, 0), Line(20, {0x80, 0x0B, 0x10}, 0)});
  EXPECT_EQ(Texts(BasicListing(body, Basic::Mz1z013b)),
            (std::vector<std::string>{"10 A=\u27E815\u27E9\u27E881\u27E9\u27E800\u27E9",
                                      "20 GOTO\u27E80B\u27E9\u27E810\u27E9"}));
}

TEST(StoredNumber, WritesTheShortestDecimalOfTheSameBytes) {
  struct NumberCase {
    std::array<std::uint8_t, 5> Bytes;
    const char* Text;
  };
  const NumberCase cases[] = {
      {{0x00, 0x00, 0x00, 0x00, 0x00}, "0"},          {{0x81, 0x00, 0x00, 0x00, 0x00}, "1"},
      {{0x81, 0x80, 0x00, 0x00, 0x00}, "-1"},         {{0x82, 0x40, 0x00, 0x00, 0x00}, "3"},
      {{0x80, 0x00, 0x00, 0x00, 0x00}, "0.5"},        {{0x7E, 0x4C, 0xCC, 0xCC, 0xCD}, "0.2"},
      {{0x90, 0x52, 0x06, 0x00, 0x00}, "53766"},      {{0x94, 0x74, 0x24, 0x00, 0x00}, "1000000"},
      {{0x82, 0x49, 0x0F, 0xDA, 0x9E}, "3.14159265"}, {{0xA8, 0x68, 0xD4, 0xA5, 0x10}, "1E+12"},
      {{0x6D, 0x06, 0x37, 0xBD, 0x06}, "1E-06"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(StoredNumberText(c.Bytes), c.Text);
}

TEST(ChooseBasic, FromTheAttributeAndTheFirstKeywords) {
  const Bytes sa = Program({Line(10, {0x80, 0x88}, 0x0D), Line(20, {0x80, 0x92}, 0x0D)});
  const Bytes sp = Program({Line(10, {0x85}, 0x0D), Line(20, {0x8F}, 0x0D)});
  const Bytes mz700 = Program({Line(10, {0x8F}, 0x00), Line(20, {0x98}, 0x00)});
  EXPECT_EQ(ChooseBasic(0x05, sp), Basic::Mz1z013b);
  EXPECT_EQ(ChooseBasic(0x02, sa), Basic::Sa5510);
  EXPECT_EQ(ChooseBasic(0x02, sp), Basic::Sp5025);
  EXPECT_EQ(ChooseBasic(0x02, mz700), Basic::Mz1z013b);
  EXPECT_EQ(ChooseBasic(0x02, {}), Basic::Sp5025);
  EXPECT_EQ(ChooseBasic(0x01, sp), std::nullopt);
}

TEST(BasicNames, RoundTrip) {
  for (const Basic basic : {Basic::Sp5025, Basic::Sa5510, Basic::Mz1z013b})
    EXPECT_EQ(ParseBasicName(BasicName(basic)), basic);
  EXPECT_EQ(ParseBasicName("gwbasic"), std::nullopt);
}

}  // namespace
}  // namespace tapirex::contents
