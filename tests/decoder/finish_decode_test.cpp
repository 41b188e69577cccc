#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/file_bytes.h"
#include "common/temporary_folder.h"
#include "common/text_format.h"
#include "decoder/decode_run.h"
#include "recording_report.h"

namespace tapirex::decoder {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

// A run that has stored `bytes` and stopped, ready for FinishDecode, its files going to a
// folder of its own.
struct FinishedRun {
  testing::TemporaryFolder Folder;
  state::Module1 Module;
  testing::RecordingReport Report;
  std::int32_t ErrorPosition = 0;
  DecodeRun Run{Module, Report, ErrorPosition};

  FinishedRun(const std::vector<std::uint8_t>& bytes, std::int32_t onesCount, bool startBitFailed) {
    Module.BaseName = (Folder.Path() / "tape").string();
    std::copy(bytes.begin(), bytes.end(), Run.ByteBuffer.begin());
    Run.ByteCount = static_cast<std::int32_t>(bytes.size());
    Run.OnesCount = onesCount;
    Run.ErrorCode = startBitFailed ? 1 : 0;
    Run.SelStart = 1000;
    Run.SampleOffset = 500;
  }
};

std::vector<std::uint8_t> BlockWithOnes(int dataBytes, int ones) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(dataBytes), 0);
  for (int i = 0; ones > 0; ++i, ones -= 8) {
    bytes[static_cast<std::size_t>(i)] = ones >= 8 ? 0xFF : static_cast<std::uint8_t>((1 << ones) - 1);
  }
  return bytes;
}

TEST(FinishDecode, DropsTheByteBeforeAFailedStartBitAndVerifies) {
  auto bytes = BlockWithOnes(128, 799);
  bytes.insert(bytes.end(), {0x03, 0x1F, 0x00});
  FinishedRun finished(bytes, 799 + 2 + 5, /*startBitFailed=*/true);
  EXPECT_EQ(FinishDecode(finished.Run), RunOutcome::ChecksumOk);
  EXPECT_EQ(finished.Run.ChecksumText, "031F");
  EXPECT_EQ(finished.Run.ComputedChecksum, "031F");
  EXPECT_EQ(finished.Report.Result, "128 Byte 31F:31F");
  EXPECT_EQ(finished.Report.Messages, std::vector<std::string>{"Check Sum Ok"});
  EXPECT_EQ(finished.Report.Beeps, 1);
  EXPECT_FALSE(finished.Report.CursorVisible);
}

TEST(FinishDecode, OnesOfTheDroppedByteStayCounted) {
  auto bytes = BlockWithOnes(128, 799);
  bytes.insert(bytes.end(), {0x03, 0x1F, 0x81});
  FinishedRun finished(bytes, 799 + 2 + 5 + 2, /*startBitFailed=*/true);
  finished.ErrorPosition = 4321;
  EXPECT_EQ(FinishDecode(finished.Run), RunOutcome::DataError);
  EXPECT_EQ(finished.Report.Messages, std::vector<std::string>{"Data Error"});
  EXPECT_EQ(finished.Report.ErrorWaves, std::vector<std::int32_t>{4321});
  EXPECT_EQ(finished.Report.Result, "Error Position =1500  4321");
}

TEST(FinishDecode, ChecksumErrorWithoutStartBitFailureStillWritesTheBlock) {
  auto bytes = BlockWithOnes(10, 5);
  bytes.insert(bytes.end(), {0x00, 0x06});
  FinishedRun finished(bytes, 5 + 2, /*startBitFailed=*/false);
  finished.Run.SampleOffset = finished.Run.SelLength + 1;
  EXPECT_EQ(FinishDecode(finished.Run), RunOutcome::ChecksumError);
  EXPECT_EQ(finished.Report.Messages, std::vector<std::string>{"Check Sum Error"});
  EXPECT_TRUE(finished.Report.ErrorWaves.empty());
  EXPECT_EQ(finished.Report.Result, "Error Position =1001");
  ASSERT_EQ(finished.Report.Files.size(), 1u);
  EXPECT_EQ(finished.Report.Files[0].Size, 10u);
  EXPECT_EQ(finished.Module.PassOk[0], 0);
}

TEST(FinishDecode, ResultTextShowsStoredChecksumWithoutLeadingZeros) {
  struct Case {
    int DataBytes;
    std::uint8_t High, Low;
    const char* Result;
    const char* ChecksumText;
  };
  for (const Case c : {Case{40, 0x01, 0x23, "40 Byte 123:123", "0123"},
                       Case{600, 0x12, 0x03, "600 Byte 1203:123", "1203"}}) {
    const int ones = c.High << 8 | c.Low;
    auto bytes = BlockWithOnes(c.DataBytes, ones);
    bytes.insert(bytes.end(), {c.High, c.Low});
    FinishedRun finished(bytes, ones + __builtin_popcount(c.High) + __builtin_popcount(c.Low), false);
    EXPECT_EQ(FinishDecode(finished.Run), RunOutcome::ChecksumOk);
    EXPECT_EQ(finished.Report.Result, c.Result);
    EXPECT_EQ(finished.Run.ChecksumText, c.ChecksumText);
  }
}

TEST(FinishDecode, ChecksumComparesModulo65536) {
  FinishedRun finished({0, 0, 0, 0x03, 0x1F}, 65536 + 799 + 7, false);
  EXPECT_EQ(FinishDecode(finished.Run), RunOutcome::ChecksumOk);
  EXPECT_EQ(finished.Report.Result, "3 Byte 1031F:31F");
}

TEST(FinishDecode, FewerThanFiveBytesEndSilently) {
  FinishedRun finished({1, 2, 3, 4}, 4, false);
  finished.Report.Result = "earlier";
  EXPECT_EQ(FinishDecode(finished.Run), RunOutcome::TooFewBytes);
  EXPECT_TRUE(finished.Report.Messages.empty());
  EXPECT_EQ(finished.Report.Beeps, 0);
  EXPECT_EQ(finished.Report.Result, "earlier");
  EXPECT_TRUE(finished.Report.Files.empty());
}

TEST(FinishDecode, FiveBytesWithAFailedStartBitKeepTwoDataBytes) {
  FinishedRun finished({0, 0, 0, 0, 0}, 0, true);
  EXPECT_EQ(FinishDecode(finished.Run), RunOutcome::ChecksumOk);
  EXPECT_EQ(finished.Report.Result, "2 Byte 0:00");
  ASSERT_EQ(finished.Report.Files.size(), 1u);
  EXPECT_EQ(finished.Report.Files[0].Size, 2u);
}

// The dump of `count` bytes counting up from 0, as FinishDecode appends them.
std::string CountingDump(int count) {
  std::string dump;
  for (int i = 0; i < count; ++i) dump += common::HexByte(static_cast<std::uint8_t>(i)) + " ";
  return dump;
}

TEST(FinishDecode, DumpsTheHeaderOfEveryInfoRunAndTheStartOfLongBlocks) {
  struct Case {
    int Bytes;
    std::int16_t Pass;
    std::string Dump;
  } const cases[] = {
      {130, kInfoPass, CountingDump(128)},
      {1024, kInfoPass, CountingDump(128)},
      {1025, kInfoPass, CountingDump(256) + CountingDump(128)},
      {1024, kBodyPass, ""},
      {1024, kStartPass, ""},
      {1025, kBodyPass, CountingDump(256)},
      {1025, kStartPass, CountingDump(256)},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(c.Bytes));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    FinishedRun finished(bytes, 0, false);
    finished.Run.PassIndex = c.Pass;
    FinishDecode(finished.Run);
    EXPECT_EQ(finished.Report.Dump, c.Dump) << c.Bytes << " bytes, pass " << c.Pass;
  }
}

TEST(FinishDecode, ShortInfoRunDumpsItsBytesAndTheZerosAfterThem) {
  FinishedRun finished({1, 2, 3, 0, 6}, 6, false);
  finished.Run.PassIndex = kInfoPass;
  FinishDecode(finished.Run);
  std::string zeros;
  for (int i = 5; i < 128; ++i) zeros += "00 ";
  EXPECT_EQ(finished.Report.Dump, "01 02 03 00 06 " + zeros);
}

// `data` followed by its checksum, right or one off.
std::vector<std::uint8_t> WithChecksum(std::vector<std::uint8_t> data, bool right) {
  int ones = 0;
  for (const std::uint8_t b : data) ones += __builtin_popcount(b);
  const int stored = right ? ones : ones + 1;
  data.push_back(static_cast<std::uint8_t>(stored >> 8));
  data.push_back(static_cast<std::uint8_t>(stored));
  return data;
}

int OnesIn(const std::vector<std::uint8_t>& bytes) {
  int ones = 0;
  for (const std::uint8_t b : bytes) ones += __builtin_popcount(b);
  return ones;
}

std::filesystem::path Beside(const FinishedRun& finished, const std::string& suffix) {
  return finished.Folder.Path() / ("tape" + suffix);
}

TEST(FinishDecode, AnUnverifiedBlockGoesBesideAnExistingFile) {
  struct Case {
    const char* What;
    std::int16_t Pass;
    bool Verified;
    bool Existing;
    const char* Written;
  } const cases[] = {
      {"verified header replaces", kInfoPass, true, true, "_HED.dat"},
      {"unverified header beside", kInfoPass, false, true, "_HED.bad.dat"},
      {"unverified header, nothing there", kInfoPass, false, false, "_HED.dat"},
      {"unverified body beside", kBodyPass, false, true, "_DAT.bad.dat"},
      {"unverified start beside", kStartPass, false, true, "_DAT.bad.dat"},
  };
  for (const Case& c : cases) {
    const auto bytes = WithChecksum(std::vector<std::uint8_t>(111, 0x5A), c.Verified);
    FinishedRun block(bytes, OnesIn(bytes), false);
    block.Run.PassIndex = c.Pass;
    const char* normal = c.Pass == kInfoPass ? "_HED.dat" : "_DAT.dat";
    const std::vector<std::uint8_t> good(128, 0x11);
    if (c.Existing) WriteBytes(Beside(block, normal), good);
    FinishDecode(block.Run);
    ASSERT_EQ(block.Report.Files.size(), 1u) << c.What;
    EXPECT_EQ(block.Report.Files[0].Path, Beside(block, c.Written).string()) << c.What;
    EXPECT_EQ(ReadBytes(Beside(block, c.Written)), std::vector<std::uint8_t>(111, 0x5A)) << c.What;
    if (c.Existing && std::string(c.Written) != normal) {
      EXPECT_EQ(ReadBytes(Beside(block, normal)), good) << c.What;
    }
  }
}

// A header block naming `name`, as an image's first 128 bytes.
std::vector<std::uint8_t> HeaderNamed(const std::string& name) {
  std::vector<std::uint8_t> header(128, 0);
  header[0] = 0x01;
  std::copy(name.begin(), name.end(), header.begin() + 1);
  header[1 + name.size()] = 0x0D;
  return header;
}

TEST(FinishDecode, AnImageOfAnotherProgramGetsTheNextFreeNumber) {
  struct Case {
    const char* What;
    std::vector<std::string> Existing;  // program names in tape.mzt, tape_2.mzt, ...
    const char* Written;
  } const cases[] = {
      {"nothing there", {}, ".mzt"},
      {"the same program again", {"HELLO"}, ".mzt"},
      {"another program", {"GAME"}, "_2.mzt"},
      {"two others", {"GAME", "DEMO"}, "_3.mzt"},
      {"this one already second", {"GAME", "HELLO"}, "_2.mzt"},
      {"a longer name of the same start", {"HELLO2"}, "_2.mzt"},
  };
  for (const Case& c : cases) {
    const auto bytes = WithChecksum(std::vector<std::uint8_t>(40, 0x33), true);
    FinishedRun block(bytes, OnesIn(bytes), false);
    block.Run.PassIndex = kBodyPass;
    block.Report.Mzt = true;
    block.Module.PassOk[kInfoPass] = 1;
    const std::vector<std::uint8_t> header = HeaderNamed("HELLO");
    std::copy(header.begin(), header.end(), block.Module.HeaderImage.begin() + 1);
    std::vector<std::vector<std::uint8_t>> before;
    for (std::size_t i = 0; i < c.Existing.size(); ++i) {
      std::vector<std::uint8_t> image = HeaderNamed(c.Existing[i]);
      image.resize(200, 0x77);
      const std::string suffix = i == 0 ? ".mzt" : "_" + std::to_string(i + 1) + ".mzt";
      WriteBytes(Beside(block, suffix), image);
      before.push_back(image);
    }
    FinishDecode(block.Run);
    ASSERT_EQ(block.Report.Files.size(), 1u) << c.What;
    EXPECT_EQ(block.Report.Files[0].Path, Beside(block, c.Written).string()) << c.What;
    std::vector<std::uint8_t> expected = header;
    expected.resize(128 + 40, 0x33);
    EXPECT_EQ(ReadBytes(Beside(block, c.Written)), expected) << c.What;
    for (std::size_t i = 0; i < c.Existing.size(); ++i) {
      const std::string suffix = i == 0 ? ".mzt" : "_" + std::to_string(i + 1) + ".mzt";
      if (suffix != c.Written) {
        EXPECT_EQ(ReadBytes(Beside(block, suffix)), before[i]) << c.What << suffix;
      }
    }
  }
}

}  // namespace
}  // namespace tapirex::decoder
