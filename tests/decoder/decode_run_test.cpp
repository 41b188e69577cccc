#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/file_bytes.h"
#include "common/temporary_folder.h"
#include "decoder/decode_run.h"
#include "recording_report.h"
#include "tape_signal.h"

namespace tapirex::decoder {
namespace {

using testing::TapeSignal;

std::vector<std::uint8_t> Counting(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// A recording loaded into the shared state, with the dialog's settings and its report.
struct Desk {
  testing::TemporaryFolder Folder;
  state::Module1 Module;
  testing::RecordingReport Report;
  std::int32_t ErrorPosition = 0;

  explicit Desk(const TapeSignal& signal) {
    signal.LoadInto(Module);
    Module.BaseName = (Folder.Path() / "tape").string();
  }

  RunOutcome Press(std::int16_t pass, float left, float width, std::string threshold = "120",
                   std::string ratio = "1.50") {
    DecodeSettings settings;
    settings.PassIndex = pass;
    settings.SelLeft = left;
    settings.SelWidth = width;
    settings.ThresholdText = std::move(threshold);
    settings.RatioText = std::move(ratio);
    Report.Messages.clear();
    Report.Files.clear();
    return RunDecoder(Module, settings, Report, ErrorPosition);
  }
  float Whole() const { return static_cast<float>(Module.SampleCount); }
};

TEST(DecodeRun, DecodesHeaderAndBodyBlocksAndWritesThem) {
  const auto header = Counting(128);
  const auto body = Counting(300);
  TapeSignal signal;
  signal.Silence(50).Block(header, /*header=*/true);
  const auto bodyStart = static_cast<float>(signal.Samples.size());
  signal.Block(body, /*header=*/false).Silence(50);
  Desk desk(signal);

  EXPECT_EQ(desk.Press(kInfoPass, 0, bodyStart), RunOutcome::ChecksumOk);
  EXPECT_EQ(testing::ReadBytes(desk.Folder.Path() / "tape_HED.dat"), header);
  EXPECT_EQ(desk.Report.Rate, "1607 bps(Conjecture)");
  EXPECT_EQ(desk.Report.Averages, "H AveWidth=3.43 L AveWidth=6.40 DifferenceLevel=5.143");
  EXPECT_EQ(desk.Report.Result->rfind("128 Byte ", 0), 0u);
  EXPECT_EQ(desk.Report.Progress.front(), "0 3");
  // The block's closing long pulse and the shorts after it frame one more byte, which the
  // failed start bit that follows discards again.
  EXPECT_EQ(desk.Report.Yields, 128 + 2 + 1);

  EXPECT_EQ(desk.Press(kBodyPass, bodyStart, desk.Whole()), RunOutcome::ChecksumOk);
  EXPECT_EQ(testing::ReadBytes(desk.Folder.Path() / "tape_DAT.dat"), body);
  EXPECT_EQ(desk.Module.PassOk, (std::array<std::int32_t, 3>{1, 1, 0}));
  EXPECT_FALSE(desk.Report.CursorVisible);
}

TEST(DecodeRun, MarkCountDependsOnThePass) {
  // A body block read as a header skips 20 more pulses before its first bit: the bytes
  // come out shifted and the checksum cannot match.
  TapeSignal signal;
  signal.Silence(50).Block(Counting(100), /*header=*/false);
  Desk desk(signal);
  EXPECT_NE(desk.Press(kStartPass, 0, desk.Whole()), RunOutcome::ChecksumOk);
  EXPECT_EQ(desk.Press(kBodyPass, 0, desk.Whole()), RunOutcome::ChecksumOk);
}

TEST(DecodeRun, TooShortAWindowTouchesNothing) {
  TapeSignal signal;
  signal.Silence(50).Block(Counting(20), true);
  Desk desk(signal);
  desk.Report.Dump = "kept";
  // Offsets past SampleCount are clipped away: 9 offsets remain.
  EXPECT_EQ(desk.Press(kInfoPass, desk.Whole() - 9, 100), RunOutcome::WindowTooShort);
  EXPECT_EQ(desk.Press(kInfoPass, 0, 9.4f), RunOutcome::WindowTooShort);
  EXPECT_EQ(desk.Report.Dump, "kept");
  EXPECT_EQ(desk.Report.DumpClears, 0);
  EXPECT_EQ(desk.Report.CursorMoves, 0);
}

TEST(DecodeRun, ThresholdOfZeroMeansTheDefault) {
  TapeSignal signal;
  signal.Silence(50).Block(Counting(20), true);
  Desk desk(signal);
  EXPECT_EQ(desk.Press(kInfoPass, 0, desk.Whole(), "0"), RunOutcome::ChecksumOk);
  // With a threshold of 1 nothing is ever below it.
  EXPECT_EQ(desk.Press(kInfoPass, 0, desk.Whole(), "1"), RunOutcome::TooFewBytes);
}

TEST(DecodeRun, UnevenLeaderNeverLocksButStillCalibrates) {
  // Alternating widths fail the leader test everywhere; the second pass then starts near
  // the window's start and calibrates on what it finds there.
  TapeSignal signal;
  signal.Silence(10);
  for (int i = 0; i < 100; ++i) signal.Pulse(3, 3).Pulse(9, 3);
  Desk desk(signal);
  EXPECT_EQ(desk.Press(kInfoPass, 0, desk.Whole()), RunOutcome::TooFewBytes);
  EXPECT_FALSE(desk.Report.Averages);
}

TEST(DecodeRun, ShortStartPulseAfterAGoodBlockStillVerifies) {
  TapeSignal signal;
  // The block's closing long pulse frames a stray byte; the frame after it starts short.
  signal.Silence(50).Block(Counting(40), true);
  Desk desk(signal);
  EXPECT_EQ(desk.Press(kInfoPass, 0, desk.Whole()), RunOutcome::ChecksumOk);
  EXPECT_EQ(testing::ReadBytes(desk.Folder.Path() / "tape_HED.dat"), Counting(40));
}

TEST(DecodeRun, DamagedByteGivesDataErrorWithTheErrorWave) {
  TapeSignal signal;
  signal.Silence(50).Short(200).Long(40).Short(40).Long();
  for (const std::uint8_t b : Counting(30)) signal.Byte(b);
  signal.Byte(0x00).Byte(0x00);  // a checksum that cannot match
  const auto failingFrame = static_cast<std::int32_t>(signal.Samples.size());
  signal.Short(9).Silence(100);
  Desk desk(signal);
  EXPECT_EQ(desk.Press(kInfoPass, 0, desk.Whole()), RunOutcome::DataError);
  EXPECT_EQ(desk.Report.Messages, std::vector<std::string>{"Data Error"});
  // The failing frame's start pulse is its first short pulse; it ends 3 samples in.
  EXPECT_EQ(desk.ErrorPosition, failingFrame + 3);
  EXPECT_EQ(desk.Report.ErrorWaves, std::vector<std::int32_t>{failingFrame + 3});
  EXPECT_EQ(desk.Report.Result->rfind("Error Position =", 0), 0u);
}

TEST(DecodeRun, DropoutMovesTheErrorPositionAlongTheSilence) {
  TapeSignal signal;
  signal.Silence(50).Short(200).Long(40).Short(40).Long();
  for (const std::uint8_t b : Counting(20)) signal.Byte(b);
  const auto silenceStart = static_cast<std::int32_t>(signal.Samples.size());
  signal.Silence(500);
  Desk desk(signal);
  EXPECT_EQ(desk.Press(kInfoPass, 0, static_cast<float>(silenceStart + 400)), RunOutcome::ChecksumError);
  EXPECT_EQ(desk.ErrorPosition, silenceStart + 400);
}

TEST(DecodeRun, ReplacedRecordingDuringAYieldEndsTheRunWithoutReadingPastIt) {
  TapeSignal signal;
  signal.Silence(50).Block(Counting(100), true);
  Desk desk(signal);
  desk.Report.OnYield = [&] {
    if (desk.Report.Yields == 10) {
      desk.Module.WaveData.assign(20, 127);
      desk.Module.WaveData.shrink_to_fit();
      desk.Module.SampleCount = 20 - 255 + 44;
    }
  };
  EXPECT_EQ(desk.Press(kInfoPass, 0, desk.Whole()), RunOutcome::ChecksumError);
  EXPECT_EQ(desk.Report.Yields, 10);
}

TEST(DecodeRun, FullByteBufferEndsThePassAsTheWindowWould) {
  TapeSignal signal;
  signal.Silence(50).Short(200).Long(20).Short(20).Long();
  for (int i = 0; i < kByteBufferSize + 3; ++i) signal.Byte(0);
  Desk desk(signal);
  EXPECT_EQ(desk.Press(kBodyPass, 0, desk.Whole()), RunOutcome::ChecksumOk);
  EXPECT_EQ(testing::ReadBytes(desk.Folder.Path() / "tape_DAT.dat").size(), std::size_t{kByteBufferSize - 2});
}

TEST(DecodeRun, MztModeJoinsAVerifiedHeaderAndBody) {
  const auto header = Counting(128);
  const auto body = Counting(64);
  TapeSignal signal;
  signal.Silence(50).Block(header, true);
  const auto bodyStart = static_cast<float>(signal.Samples.size());
  signal.Block(body, false);
  Desk desk(signal);
  desk.Report.Mzt = true;

  // A body before any verified header writes nothing at all.
  EXPECT_EQ(desk.Press(kBodyPass, bodyStart, desk.Whole()), RunOutcome::ChecksumOk);
  EXPECT_TRUE(desk.Report.Files.empty());

  EXPECT_EQ(desk.Press(kInfoPass, 0, bodyStart), RunOutcome::ChecksumOk);
  EXPECT_TRUE(desk.Report.Files.empty());
  EXPECT_EQ(desk.Report.Buttons, std::make_pair(false, true));

  EXPECT_EQ(desk.Press(kBodyPass, bodyStart, desk.Whole()), RunOutcome::ChecksumOk);
  auto expected = header;
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(testing::ReadBytes(desk.Folder.Path() / "tape.mzt"), expected);
  EXPECT_EQ(desk.Report.Buttons, std::make_pair(true, false));
  EXPECT_FALSE(std::filesystem::exists(desk.Folder.Path() / "tape_DAT.dat"));
}

TEST(DecodeRun, ShortHeaderInMztModeFillsTheImageFromTheWholeBuffer) {
  TapeSignal signal;
  signal.Silence(50).Block({0x11, 0x22, 0x33}, true);
  Desk desk(signal);
  desk.Report.Mzt = true;
  EXPECT_EQ(desk.Press(kInfoPass, 0, desk.Whole()), RunOutcome::ChecksumOk);
  // The data, then the checksum (8 one bits), then zeros.
  EXPECT_EQ(desk.Module.HeaderImage[1], 0x11);
  EXPECT_EQ(desk.Module.HeaderImage[3], 0x33);
  EXPECT_EQ(desk.Module.HeaderImage[4], 0x00);
  EXPECT_EQ(desk.Module.HeaderImage[5], 0x08);
  EXPECT_EQ(desk.Module.HeaderImage[128], 0x00);
}

TEST(DecodeRun, FailedMztWriteKeepsTheBodyButtonForARetry) {
  TapeSignal signal;
  signal.Silence(50).Block(Counting(128), true);
  const auto bodyStart = static_cast<float>(signal.Samples.size());
  signal.Block(Counting(64), false);
  Desk desk(signal);
  desk.Report.Mzt = true;
  EXPECT_EQ(desk.Press(kInfoPass, 0, bodyStart), RunOutcome::ChecksumOk);
  desk.Module.BaseName = (desk.Folder.Path() / "missing" / "tape").string();
  desk.Press(kBodyPass, bodyStart, desk.Whole());
  ASSERT_EQ(desk.Report.Failures.size(), 1u);
  EXPECT_NE(desk.Report.Failures[0].find(desk.Module.BaseName + ".mzt"), std::string::npos);
  EXPECT_EQ(desk.Report.Buttons, std::make_pair(false, true));
}

// Cases on either side of each of the decoder's limits: the leader's ratio bounds and the
// count of pulses they test, the byte count at which dropouts are tracked, and the
// threshold a run falls back to.
struct BoundaryCase {
  std::string What;
  TapeSignal Signal;
  float WindowWidth = 0;
  std::string Threshold = "120";
  std::string Ratio = "1.50";
  // What is checked: where the leader locked (the first pass leaves the cursor there when
  // no byte follows), where ErrorPosition ends, or the averages text.
  std::optional<float> LockOffset;
  std::optional<std::int32_t> ErrorPosition;
  std::optional<std::string> Averages;
};

// Levels at which every pulse measures exactly its low samples plus one: the sample before
// it lies on the threshold.
TapeSignal ExactWidths() {
  TapeSignal signal;
  signal.Low = 60;
  signal.High = 120;
  return signal;
}

// A leader of three attempts' worth of pulses of `width`, pulse `oddIndex` replaced by one
// of `oddWidth`. The lock comes after the 21st pulse of the first attempt that passes, two
// samples after the pulse has ended.
BoundaryCase LeaderCase(std::string what, int width, int oddWidth, int oddIndex, int failedAttempts) {
  BoundaryCase c;
  c.What = std::move(what);
  c.Signal = ExactWidths();
  c.Signal.Silence(5);
  std::vector<std::size_t> pulseEnds;
  constexpr int kCollected = 21;
  for (int i = 0; i < 3 * kCollected; ++i) {
    c.Signal.Pulse((i == oddIndex ? oddWidth : width) - 1, 0);
    pulseEnds.push_back(c.Signal.Samples.size());
    c.Signal.Silence(3);
  }
  c.Signal.Silence(20);
  c.WindowWidth = static_cast<float>(c.Signal.Samples.size() - 1);
  const auto lastPulse = static_cast<std::size_t>(kCollected * (failedAttempts + 1) - 1);
  c.LockOffset = static_cast<float>(pulseEnds[lastPulse] + 2);
  return c;
}

// A header block cut off after `bytes` data bytes by silence, the window ending inside the
// silence: once dropouts are tracked ErrorPosition follows the silence to the window's end,
// before that it stays on the last start pulse.
BoundaryCase DropoutCase(std::string what, std::size_t bytes, bool tracked) {
  BoundaryCase c;
  c.What = std::move(what);
  c.Signal.Silence(50).Short(200).Long(40).Short(40).Long();
  std::size_t lastStartPulseEnd = 0;
  for (const std::uint8_t b : Counting(bytes)) {
    lastStartPulseEnd = c.Signal.Samples.size() + 6;  // a long pulse's low samples
    c.Signal.Byte(b);
  }
  const std::size_t windowEnd = c.Signal.Samples.size() + 250;
  c.Signal.Silence(300);
  c.WindowWidth = static_cast<float>(windowEnd);
  c.ErrorPosition = static_cast<std::int32_t>(tracked ? windowEnd : lastStartPulseEnd);
  return c;
}

// A block whose high level equals 120: it decodes, with exact widths, only when the
// threshold is 120 itself. The ratio 1.4 keeps the mark's first long pulse, counted in
// whole samples (6), above the difference level; the other 15 measure 7.
BoundaryCase ThresholdCase(std::string what, std::string threshold) {
  BoundaryCase c;
  c.What = std::move(what);
  c.Signal = ExactWidths();
  c.Signal.Silence(5).Block(Counting(20), /*header=*/true);
  c.WindowWidth = static_cast<float>(c.Signal.Samples.size() - 1);
  c.Threshold = std::move(threshold);
  c.Ratio = "1.40";
  c.Averages = "H AveWidth=4.00 L AveWidth=6.94 DifferenceLevel=5.600";
  return c;
}

TEST(DecodeRun, BoundariesOfTheDecodersLimits) {
  const BoundaryCase cases[] = {
      LeaderCase("an even leader locks on its first 21 pulses", 10, 10, 0, 0),
      LeaderCase("a ratio of exactly 0.7 passes", 7, 10, 0, 0),
      LeaderCase("a ratio just below 0.7 (16/23) fails", 16, 23, 3, 1),
      LeaderCase("a ratio of exactly 1.35 passes", 27, 20, 2, 0),
      LeaderCase("a ratio just above 1.35 (42/31) fails", 42, 31, 2, 1),
      LeaderCase("the 16th pulse is tested", 16, 23, 15, 1),
      LeaderCase("the 17th pulse is not", 16, 23, 16, 0),
      DropoutCase("10 stored bytes: no dropout tracking", 10, false),
      DropoutCase("11 stored bytes: dropouts are tracked", 11, true),
      ThresholdCase("threshold text 0 means 120", "0"),
      ThresholdCase("a threshold text without a number means 120", "x"),
      ThresholdCase("threshold 120 itself", "120"),
  };
  for (const BoundaryCase& c : cases) {
    SCOPED_TRACE(c.What);
    Desk desk(c.Signal);
    desk.Press(kInfoPass, 0, c.WindowWidth, c.Threshold, c.Ratio);
    if (c.LockOffset) {
      EXPECT_EQ(desk.Report.Yields, 0);
      EXPECT_EQ(desk.Report.CursorX, c.LockOffset);
    }
    if (c.ErrorPosition) {
      EXPECT_EQ(desk.ErrorPosition, *c.ErrorPosition);
    }
    if (c.Averages) {
      EXPECT_EQ(desk.Report.Averages, c.Averages);
    }
  }
}

TEST(DecodeRun, AStoppedRunEndsAfterTheByteWithoutResultOrFiles) {
  const auto header = Counting(128);
  TapeSignal signal;
  signal.Silence(50).Block(header, /*header=*/true).Silence(50);
  Desk desk(signal);
  for (const bool mzt : {false, true}) {
    desk.Report.Mzt = mzt;
    desk.Report.Yields = 0;
    desk.Report.StopAfterYields = 20;
    EXPECT_EQ(desk.Press(kInfoPass, 0, desk.Whole()), RunOutcome::Stopped);
    EXPECT_EQ(desk.Report.Yields, 20);
    EXPECT_FALSE(desk.Report.CursorVisible);
    EXPECT_TRUE(desk.Report.Messages.empty());
    EXPECT_EQ(desk.Report.Beeps, 0);
    EXPECT_FALSE(desk.Report.Result.has_value());
    EXPECT_TRUE(desk.Report.Dump.empty());
    EXPECT_TRUE(desk.Report.Files.empty());
    EXPECT_FALSE(std::filesystem::exists(desk.Folder.Path() / "tape_HED.dat"));
    EXPECT_EQ(desk.Module.PassOk[kInfoPass], 0);
  }
}

}  // namespace
}  // namespace tapirex::decoder
