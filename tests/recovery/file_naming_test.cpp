#include "recovery/file_naming.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/file_name_limit.h"

namespace tapirex::recovery {
namespace {

TEST(SafeFileStem, RemovesWhatAnyFileSystemRefuses) {
  const std::pair<std::string, std::string> cases[] = {
      {"HELLO", "HELLO"},
      {"SD.BAS", "SD.BAS"},
      {"../../etc/passwd", "_._etc_passwd"},
      {"A/B\\C:D*E?F\"G<H>I|J", "A_B_C_D_E_F_G_H_I_J"},
      {"..", ""},
      {"...hidden", "hidden"},
      {"NAME. . ", "NAME"},
      {"  SPACES  ", "SPACES"},
      {std::string("TAB\tNUL\0X", 9), "TABNULX"},
      {"CON", "CON_"},
      {"lpt1.txt", "lpt1_.txt"},
      {"con.txt", "con_.txt"},
      {"Con .tar.gz", "Con _.tar.gz"},
      {"conout$", "conout$_"},
      {"-rf", "_-rf"},
      {"--force", "_--force"},
      {" -x", "_-x"},
      {"COM10", "COM10"},
      {"a..b", "a.b"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(SafeFileStem(input), expected) << input;
}

TEST(SafeRecordingName, KeepsEveryNameInsideItsFolderAndOffTheTerminal) {
  const std::pair<std::string, std::string> cases[] = {
      {"tape", "tape"},
      {"", "recording"},
      {".", "recording"},
      {"..", "recording"},
      {"...", "..."},
      {"a/../b", "a%2F..%2Fb"},
      {"two\nlines", "two%0Alines"},
      {"\x1B[31mred", "%1B[31mred"},
      {"-rf", "_-rf"},
      {"nul.backup", "nul_.backup"},
      {"Side A: 1985?", "Side A: 1985?"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(SafeRecordingName(input), expected) << input;
}

TEST(OutputNames, NamesAreUniqueByWholeFileNameIgnoringCase) {
  const struct {
    const char* Name;
    int Number;
    const char* Suffix;
    const char* Expected;
  } sequence[] = {
      {"GAME", 1, ".mzt", "GAME.mzt"},
      {"game", 2, ".mzt", "game_2.mzt"},
      {"GAME", 3, ".mzt", "GAME_3.mzt"},
      {"GAME", 4, ".bad.mzt", "GAME.bad.mzt"},
      {"", 5, ".mzt", "tape_5.mzt"},
      {"/", 6, ".mzt", "_.mzt"},
      {"..", 7, ".bad.mzt", "tape_7.bad.mzt"},
      {"tape_5", 8, ".mzt", "tape_5_2.mzt"},
      // A verified "X.bad" and an unverified "X" would otherwise both be X.bad.mzt.
      {"X.bad", 9, ".mzt", "X.bad.mzt"},
      {"X", 10, ".bad.mzt", "X_2.bad.mzt"},
      {"DISK.BAD", 11, ".mzt", "DISK.BAD.mzt"},
      {"disk", 12, ".bad.mzt", "disk_2.bad.mzt"},
      {"GAME.BAD", 13, ".mzt", "GAME.BAD_2.mzt"},
  };
  OutputNames names("tape");
  for (const auto& step : sequence)
    EXPECT_EQ(names.Next(step.Name, step.Number, step.Suffix), step.Expected) << step.Name << step.Suffix;
}

// 80 three-byte characters: a title in Japanese is easily 240 bytes.
std::string LongTitle(std::size_t characters) {
  std::string title;
  for (std::size_t i = 0; i < characters; ++i) title += "\xE3\x83\x86";
  return title;
}

TEST(OutputNames, LongStemsAreCutBetweenCharactersToFitWithTheirSuffix) {
  const std::string ascii(251, 'A');
  const std::string japanese = LongTitle(85);  // 255 bytes
  const struct {
    std::string BaseName;
    std::string Suffix;
  } cases[] = {
      {ascii, ".mzt"},
      {ascii, ".bad.mzt"},
      {japanese, ".mzt"},
      {japanese, ".bad.mzt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Suffix + " after " + std::to_string(c.BaseName.size()) + " bytes");
    OutputNames names(c.BaseName);
    // The fallback (base name and number), repeated, then a header name twice.
    const std::string given[] = {names.Next("", 1, c.Suffix), names.Next("", 1, c.Suffix),
                                 names.Next(c.BaseName, 3, c.Suffix), names.Next(c.BaseName, 4, c.Suffix)};
    EXPECT_EQ(std::set<std::string>(std::begin(given), std::end(given)).size(), 4u);
    for (const std::string& name : given) {
      EXPECT_LE(name.size(), common::kFileNameLimit) << name;
      EXPECT_TRUE(name.ends_with(c.Suffix)) << name;
      const std::size_t number = name.find('_');
      const std::string stem =
          name.substr(0, number == std::string::npos ? name.size() - c.Suffix.size() : number);
      // Whole characters only: the stem is a prefix of the title cut at a character.
      EXPECT_EQ(c.BaseName.compare(0, stem.size(), stem), 0) << name;
      if (c.BaseName == japanese) {
        EXPECT_EQ(stem.size() % 3, 0u) << name;
      }
    }
  }
}

}  // namespace
}  // namespace tapirex::recovery
