// Listings of real MZ-700 programs against what their author published (see
// tests/fixtures/contents/README.md).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "contents/views.h"
#include "tape/image.h"

namespace tapirex::contents {
namespace {

const std::string kDir = std::string(TAPIREX_FIXTURES_DIR) + "/contents/";

// The listing's lines by their BASIC line number.
std::map<int, std::string> ListedLines(const std::string& image) {
  const common::Result<tape::TapeImage> read = tape::ReadImageFile(kDir + image);
  EXPECT_TRUE(read.Ok());
  std::map<int, std::string> lines;
  if (!read.Ok()) return lines;
  const ContentsView view = ListView(read.Value().Fields(), read.Value().Body);
  EXPECT_EQ(view.Dialect, Basic::Mz1z013b);
  for (const ViewLine& line : view.Lines) lines[std::stoi(line.Text)] = line.Text;
  return lines;
}

TEST(FixtureListing, LinesTheAuthorsListingShares) {
  const std::map<int, std::string> listed = ListedLines("advent_2021_25_v6.mzf");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.rbegin()->first, 770);
  std::map<int, std::string> published;
  std::ifstream text(kDir + "advent_2021_25.bas");
  for (std::string line; std::getline(text, line);)
    if (!line.empty()) published[std::stoi(line)] = line;
  // The lines the MZ-700 version kept as they are in the published listing (the rest were
  // reworded or renumbered for this BASIC).
  const int same[] = {90,  100, 110, 120, 140, 180, 200, 270, 280, 300, 320, 330, 340, 350, 360,
                      370, 380, 410, 420, 430, 440, 450, 460, 470, 480, 510, 520, 530, 630};
  for (const int number : same) {
    ASSERT_TRUE(published.count(number)) << number;
    EXPECT_EQ(listed.count(number) ? listed.at(number) : "(missing)", published.at(number));
  }
}

TEST(FixtureListing, StoredConstantsAndPi) {
  const std::map<int, std::string> listed = ListedLines("sunrise_v2.mzf");
  ASSERT_FALSE(listed.empty());
  // The published program's constants 1.0027379 and 90.833 and its P1=3.14159265, which
  // this version takes from the BASIC's own π.
  EXPECT_EQ(listed.at(220), "220 P1=\u03C0: P2=\u03C0*2: DR=\u03C0/180");
  EXPECT_EQ(listed.at(230), "230 K1=DR*15*1.0027379");
  EXPECT_EQ(listed.at(500), "500 Z1=DR*90.833");
  EXPECT_EQ(listed.at(140), "140 REM * Based on Sinnott, Aug 1994 *");
  EXPECT_EQ(listed.at(360), "360 PRINT \"\u27E8DOWN\u27E9Working \";");
}

}  // namespace
}  // namespace tapirex::contents
