// The progress line: what reaches the terminal, byte for byte.

#include "progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tapirex::cli {
namespace {

// A stream whose bytes can be read back.
class CapturedStream {
 public:
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() { std::fclose(file_); }
  std::FILE* File() const { return file_; }
  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* file_;
};

TEST(ProgressLine, AShorterTextLeavesNothingOfTheLongerAndTheEndBlanksIt) {
  CapturedStream stream;
  {
    ProgressLine line(true, stream.File());
    line.Show("scanning: 9%");
    line.Show("scanning: 9%");  // unchanged: nothing written
    line.Show("ab");
    line.Print("a warning");
    line.Clear();
    line.Clear();
  }
  EXPECT_EQ(stream.Text(),
            "\rscanning: 9%"
            "\rab          \rab"
            "\r  \ra warning\nab"
            "\r  \r");
}

TEST(ProgressLine, HiddenItWritesOnlyMessages) {
  CapturedStream stream;
  {
    ProgressLine line(false, stream.File());
    line.Show("scanning: 9%");
    line.Print("a warning");
  }
  EXPECT_EQ(stream.Text(), "a warning\n");
}

TEST(BatchProgress, CountsEveryItemEquallyAndNamesTheLatestBegun) {
  CapturedStream stream;
  ProgressLine line(true, stream.File());
  BatchProgress three(line, "scanning", "recording", 3);
  three.Update(0, 1);
  three.Update(1, 0.5);
  three.Update(2, 0);
  three.Update(1, 2);  // clamped: the item is done, no more
  three.Update(7, 1);  // no such item
  EXPECT_EQ(stream.Text(),
            "\rscanning: recording 1 of 3, 33% in all"
            "\rscanning: recording 2 of 3, 50% in all"
            "\rscanning: recording 3 of 3, 50% in all"
            "\rscanning: recording 3 of 3, 66% in all");
  line.Clear();

  CapturedStream single;
  ProgressLine alone(true, single.File());
  BatchProgress one(alone, "encoding", "", 1);
  one.Update(0, 0.426);
  EXPECT_EQ(single.Text(), "\rencoding: 42%");
  alone.Clear();
}

}  // namespace
}  // namespace tapirex::cli
