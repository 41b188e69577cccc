#include "recovery/file_naming.h"

#include <gtest/gtest.h>

#include <string>

namespace tapirex::recovery {
namespace {

std::array<std::uint8_t, 17> SharpName(std::initializer_list<std::uint8_t> codes) {
  std::array<std::uint8_t, 17> name{};
  name.fill(0x0D);
  std::size_t i = 0;
  for (const std::uint8_t c : codes) name[i++] = c;
  return name;
}

TEST(DecodeSharpName, DecodesTheCharacterSetUpToTheTerminator) {
  // "Moon" with the machine's small letters, then the terminator and rubbish after it.
  auto name = SharpName({'M', 0xB7, 0xB7, 0xB0, 0x0D, 'X'});
  EXPECT_EQ(DecodeSharpName(name), "Moon");
  EXPECT_EQ(DecodeSharpName(SharpName({'A', 0x01, 0xFF, 'B'})), "A??B");
  std::array<std::uint8_t, 17> full{};
  full.fill('Z');
  EXPECT_EQ(DecodeSharpName(full), std::string(17, 'Z'));
}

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
      {"lpt1.txt", "lpt1.txt_"},
      {"COM10", "COM10"},
      {"a..b", "a.b"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(SafeFileStem(input), expected) << input;
}

TEST(OutputNames, NumbersRepeatsAndFallsBackToTheBaseName) {
  OutputNames names("tape");
  EXPECT_EQ(names.Next("GAME", 1), "GAME");
  EXPECT_EQ(names.Next("game", 2), "game_2");
  EXPECT_EQ(names.Next("GAME", 3), "GAME_3");
  EXPECT_EQ(names.Next("", 4), "tape_4");
  EXPECT_EQ(names.Next("/", 5), "_");
  EXPECT_EQ(names.Next("..", 6), "tape_6");
  EXPECT_EQ(names.Next("tape_4", 7), "tape_4_2");
}

}  // namespace
}  // namespace tapirex::recovery
