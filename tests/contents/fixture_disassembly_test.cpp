// The disassembly of a released program against the instructions of its public source
// (tests/fixtures/contents/README.md): ram-check.asm of the MZ-700 RAM check, from its entry
// point through the first memory test, with its macros written out.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "contents/disassembly.h"
#include "tape/image.h"

namespace tapirex::contents {
namespace {

// A source line: the label it defines (or none) and its instruction, lower case, with
// "{name}" where the source names an address: a label here, or one of the symbols below.
struct SourceLine {
  const char* Label;
  const char* Instruction;
};

// clang-format off
const SourceLine kSource[] = {
    {"start", "di"}, {"", "ld hl,{head}"}, {"", "ld bc,{size}"}, {"", "ld de,0"},
    {"checkSum", "ld a,e"}, {"", "add a,(hl)"}, {"", "ld e,a"}, {"", "jr nc,{checkSum_100}"}, {"", "inc d"},
    {"checkSum_100", "inc hl"}, {"", "dec bc"}, {"", "ld a,b"}, {"", "or c"}, {"", "jr nz,{checkSum}"},
    {"", "ld hl,({tail})"}, {"", "or a"}, {"", "sbc hl,de"}, {"", "jr z,{checkSum_ok}"},
    {"", "call 6"}, {"", "ld de,{checkSumErrorStr}"}, {"", "call 21"}, {"", "halt"},
    // db "CHECK SUM ERROR", 0x0d at checkSumErrorStr: 16 bytes the walk shows as it may
    {"checkSumErrorStr", nullptr},
    // memWrite1 vram_head, vram_size, inc
    {"checkSum_ok", "ld hl,53248"}, {"", "ld bc,4096"}, {"", "ld e,1"},
    {"w1", "ld (hl),e"}, {"", "inc e"}, {"", "jr nz,{w1b}"}, {"", "inc e"},
    {"w1b", "inc hl"}, {"", "dec bc"}, {"", "ld a,b"}, {"", "or c"}, {"", "jr nz,{w1}"},
    // bankAllRam
    {"", "ld c,224"}, {"", "out (c),a"}, {"", "inc c"}, {"", "out (c),a"},
    // memWrite1 ram_head, ram_size, inc
    {"", "ld hl,{tail}"}, {"", "ld bc,{ramSize}"}, {"", "ld e,1"},
    {"w2", "ld (hl),e"}, {"", "inc e"}, {"", "jr nz,{w2b}"}, {"", "inc e"},
    {"w2b", "inc hl"}, {"", "dec bc"}, {"", "ld a,b"}, {"", "or c"}, {"", "jr nz,{w2}"},
    // memCheck1 ram_head, ram_size, inc
    {"", "ld hl,{tail}"}, {"", "ld bc,{ramSize}"}, {"", "ld e,1"},
    {"c1", "ld a,(hl)"}, {"", "cp e"}, {"", "jp nz,{ramError}"}, {"", "inc e"}, {"", "jr nz,{c1b}"}, {"", "inc e"},
    {"c1b", "inc hl"}, {"", "dec bc"}, {"", "ld a,b"}, {"", "or c"}, {"", "jr nz,{c1}"},
    // bankRomVram
    {"", "ld c,228"}, {"", "out (c),a"},
};
// clang-format on

// "LD HL,(#146A)" as "ldhl,(5226)": lower case, no spaces, numbers in decimal.
std::string Normalised(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#') {
      std::size_t end = i + 1;
      while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
      out += std::to_string(std::stoul(text.substr(i + 1, end - i - 1), nullptr, 16));
      i = end - 1;
    } else if (text[i] != ' ') {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
  }
  return out;
}

TEST(FixtureDisassembly, MatchesTheSourceFromTheEntryPoint) {
  const common::Result<tape::TapeImage> read =
      tape::ReadImageFile(std::string(TAPIREX_FIXTURES_DIR) + "/contents/ram_check.mzt");
  ASSERT_TRUE(read.Ok());
  const tape::HeaderFields fields = read.Value().Fields();
  ASSERT_EQ(fields.Exec, 0x1200);
  const ViewLines lines = Disassembly(read.Value().Body, fields.Load, fields.Exec);

  // The instruction text after the address and the bytes.
  const auto instruction = [](const ViewLine& line) {
    std::string text = line.Text.substr(5 + 4 * 3 + 2);  // "1200 " and four " XX" columns
    if (const std::size_t mark = text.find("  \u25B6"); mark != std::string::npos) text.resize(mark);
    return Normalised(text);
  };
  ASSERT_NE(lines[0].Text.find("\u25B6 exec"), std::string::npos);

  // Walk the source and the disassembly side by side, noting where each label falls.
  std::map<std::string, std::size_t> labels = {
      {"head", fields.Load},
      {"tail", fields.Load + fields.Size - 2},  // the program's checksum word follows its code
      {"size", fields.Size - 2},
      {"ramSize", (fields.Load - (fields.Load + fields.Size - 2)) & 0xFFFF},
  };
  std::vector<std::pair<std::size_t, std::string>> compared;  // line, expected with {names}
  std::size_t at = 0;
  int instructions = 0;
  for (const SourceLine& source : kSource) {
    ASSERT_LT(at, lines.size());
    if (*source.Label) labels[source.Label] = fields.Load + lines[at].Offset;
    if (!source.Instruction) {
      // The message's bytes, whatever the walk makes of them, end on a line boundary.
      std::string bytes;
      const std::size_t first = lines[at].Offset;
      while (lines[at].Offset - first < 16) ++at;
      ASSERT_EQ(lines[at].Offset - first, 16u);
      EXPECT_EQ(std::string(read.Value().Body.begin() + first, read.Value().Body.begin() + first + 16),
                "CHECK SUM ERROR\r");
      continue;
    }
    compared.emplace_back(at++, source.Instruction);
    ++instructions;
  }
  EXPECT_GE(instructions, 50);
  for (const auto& [line, expected] : compared) {
    std::string resolved;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (expected[i] != '{') {
        resolved += expected[i];
        continue;
      }
      const std::size_t close = expected.find('}', i);
      const std::string name = expected.substr(i + 1, close - i - 1);
      resolved += labels.count(name) ? std::to_string(labels.at(name)) : "@";
      i = close;
    }
    // A label the walk never reached (an error handler further on) matches any address.
    const std::regex pattern(
        std::regex_replace(std::regex_replace(Normalised(resolved), std::regex(R"([()])"), R"(\$&)"),
                           std::regex("@"), "[0-9]+"));
    EXPECT_TRUE(std::regex_match(instruction(lines[line]), pattern))
        << lines[line].Text << " is not " << resolved;
  }
}

}  // namespace
}  // namespace tapirex::contents
