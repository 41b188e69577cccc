#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "common/temporary_folder.h"
#include "intake/drop_handler.h"

namespace tapirex::intake {
namespace {

// Records what a drop did to the windows.
struct FakeDropTarget : DropTarget {
  void SetViewWidths(float width) override { ViewWidth = width; }
  void Redraw() override { ++Redraws; }
  bool MztMode() const override { return Mzt; }
  void SetPassButtons(bool info, bool body) override { Buttons = {info, body}; }
  void Warn(const std::string& message) override { Warnings.push_back(message); }

  bool Mzt = false;
  float ViewWidth = -1;
  int Redraws = 0;
  std::pair<bool, bool> Buttons{false, false};
  std::vector<std::string> Warnings;
};

std::vector<std::uint8_t> CanonicalHeader(std::uint32_t dataLength, std::uint16_t channels = 1,
                                          std::uint16_t bits = 8, std::uint32_t rate = 22050) {
  std::vector<std::uint8_t> h;
  // clang-format off
  auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
  auto put16 = [&](std::uint16_t v) { h.push_back(static_cast<std::uint8_t>(v)); h.push_back(static_cast<std::uint8_t>(v >> 8)); };
  auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(t[i])); };
  const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  tag("RIFF"); put32(36 + dataLength); tag("WAVE");
  tag("fmt "); put32(16); put16(1); put16(channels); put32(rate); put32(rate * blockAlign);
  put16(blockAlign); put16(bits);
  tag("data"); put32(dataLength);
  // clang-format on
  return h;
}

class IntakeTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = folder_.Path() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  common::Status Drop(const std::vector<std::string>& files) { return HandleDrop(module_, &files, target_); }

  testing::TemporaryFolder folder_;
  state::Module1 module_;
  FakeDropTarget target_;
};

TEST_F(IntakeTest, RawLayoutKeepsEveryByteFromOffset44AndAZeroTail) {
  for (const std::size_t length : {std::size_t{144}, std::size_t{44}, std::size_t{0}, std::size_t{30}}) {
    std::vector<std::uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    ASSERT_TRUE(Drop({Write("r.wav", bytes)})) << length;
    EXPECT_EQ(module_.SampleCount, static_cast<std::int32_t>(length));
    ASSERT_EQ(module_.WaveData.size(), length + 255) << length;
    for (std::size_t i = 0; i < module_.WaveData.size(); ++i) {
      const std::uint8_t expected = i + 44 < length ? bytes[i + 44] : 0;
      ASSERT_EQ(module_.WaveData[i], expected) << "length " << length << ", index " << i;
    }
    EXPECT_EQ(target_.ViewWidth, static_cast<float>(length + 1));
  }
}

TEST_F(IntakeTest, CanonicalFileTakesTrailingChunksAsSamplesAndKnowsItsRate) {
  auto bytes = CanonicalHeader(4, 1, 8, 48000);
  bytes.insert(bytes.end(), {10, 20, 30, 40});
  const std::string trailer = "LIST\x04\0\0\0abcd";
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  ASSERT_TRUE(Drop({Write("r.wav", bytes)}));
  EXPECT_EQ(module_.SampleCount, static_cast<std::int32_t>(bytes.size()));
  EXPECT_EQ(module_.SampleRate, 48000);
  EXPECT_EQ(module_.WaveData[4], 'L');
}

TEST_F(IntakeTest, SixteenBitStereoIsConvertedFromTheLouderChannel) {
  // Left is nearly silent, right carries the signal.
  const std::vector<std::int16_t> frames{0, 32767, 1, -32768, 0, 256, -1, -256};
  std::vector<std::uint8_t> bytes =
      CanonicalHeader(static_cast<std::uint32_t>(frames.size() * 2), 2, 16, 44100);
  for (const std::int16_t v : frames) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  const std::string path = Write("stereo.WAV", bytes);
  ASSERT_TRUE(Drop({path}));
  EXPECT_EQ(module_.SampleCount, 4 + 44);
  EXPECT_EQ(module_.SampleRate, 44100);
  const std::vector<std::uint8_t> right(module_.WaveData.begin(), module_.WaveData.begin() + 4);
  EXPECT_EQ(right, (std::vector<std::uint8_t>{255, 0, 129, 127}));

  auto left = LoadRecording(path, ChannelChoice::Left);
  ASSERT_TRUE(left);
  EXPECT_EQ(left.Value().WaveData[0], 128);
  EXPECT_EQ(left.Value().Path, IntakePath::Converted);
}

TEST_F(IntakeTest, OtherAudioFormatsAreNamedWithoutTheirExtension) {
  // Sun/NeXT audio: a 24-byte big-endian header, then 8-bit signed samples.
  const std::vector<std::uint8_t> au{'.', 's', 'n', 'd', 0,    0,    0, 24, 0, 0, 0,    3, 0,   0,
                                     0,   2,   0,   0,   0x56, 0x22, 0, 0,  0, 1, 0x80, 0, 0x7F};
  ASSERT_TRUE(Drop({Write("tape.AU", au)}));
  EXPECT_EQ(module_.BaseName, (folder_.Path() / "tape").string());
  EXPECT_EQ(module_.SampleCount, 3 + 44);
  EXPECT_EQ(module_.SampleRate, 22050);
  EXPECT_EQ(std::vector<std::uint8_t>(module_.WaveData.begin(), module_.WaveData.begin() + 3),
            (std::vector<std::uint8_t>{0, 128, 255}));
  EXPECT_TRUE(target_.Warnings.empty());

  // Bytes that are no audio format are still taken raw from a .wav name, but not silently.
  ASSERT_TRUE(Drop({Write("text.wav", std::vector<std::uint8_t>(60, 'x'))}));
  EXPECT_EQ(module_.SampleCount, 60);
  ASSERT_EQ(target_.Warnings.size(), 1u);
  EXPECT_NE(target_.Warnings[0].find("text.wav"), std::string::npos) << target_.Warnings[0];
}

TEST_F(IntakeTest, AcceptedDropReplacesTheRecordingAndResetsThePasses) {
  module_.PassOk = {1, 1, 1};
  module_.ViewOffset = 77;
  for (const bool mzt : {false, true}) {
    target_.Mzt = mzt;
    const std::string first = Write("first.wav", std::vector<std::uint8_t>(100, 5));
    const std::string second = Write("second.wav", std::vector<std::uint8_t>(60, 6));
    ASSERT_TRUE(Drop({first, second}));
    EXPECT_EQ(module_.BaseName, (folder_.Path() / "first").string());
    EXPECT_EQ(module_.SampleCount, 100);
    EXPECT_EQ(module_.PassOk, (std::array<std::int32_t, 3>{0, 0, 1}));
    EXPECT_EQ(module_.ViewOffset, 77);
    EXPECT_EQ(target_.Buttons, std::make_pair(true, !mzt));
  }
}

TEST_F(IntakeTest, RefusedDropChangesNothingAndSaysWhy) {
  ASSERT_TRUE(Drop({Write("kept.wav", std::vector<std::uint8_t>(100, 5))}));
  module_.PassOk = {1, 1, 0};
  const auto before = module_.WaveData;
  const int redraws = target_.Redraws;

  struct Case {
    std::string Path;
    std::string Reason;
  };
  std::filesystem::create_directory(folder_.Path() / "folder.wav");
  const Case cases[] = {
      {Write("notes.txt", {1, 2, 3}), "does not end in .wav"},
      {(folder_.Path() / "missing.wav").string(), "No such file or directory"},
      {(folder_.Path() / "folder.wav").string(), "it is a folder"},
  };
  for (const Case& c : cases) {
    const common::Status status = Drop({c.Path});
    ASSERT_FALSE(status) << c.Path;
    EXPECT_NE(status.Failure().Message.find(c.Path), std::string::npos) << status.Failure().Message;
    EXPECT_NE(status.Failure().Message.find(c.Reason), std::string::npos) << status.Failure().Message;
    EXPECT_EQ(module_.BaseName, (folder_.Path() / "kept").string());
    EXPECT_EQ(module_.WaveData, before);
    EXPECT_EQ(module_.PassOk, (std::array<std::int32_t, 3>{1, 1, 0}));
    EXPECT_EQ(target_.Redraws, redraws);
  }
}

TEST_F(IntakeTest, DropWithoutAFileListStillResetsTheView) {
  ASSERT_TRUE(Drop({Write("kept.wav", std::vector<std::uint8_t>(100, 5))}));
  module_.PassOk = {1, 1, 0};
  target_.ViewWidth = 5;
  ASSERT_TRUE(HandleDrop(module_, nullptr, target_));
  EXPECT_EQ(target_.ViewWidth, 101);
  EXPECT_EQ(module_.PassOk[0], 0);
  EXPECT_EQ(module_.SampleCount, 100);
}

TEST(WavExtension, AnyLetterCase) {
  EXPECT_TRUE(HasWavExtension("a.wav"));
  EXPECT_TRUE(HasWavExtension("a.WaV"));
  EXPECT_TRUE(HasWavExtension(".wav"));
  EXPECT_FALSE(HasWavExtension("a.wave"));
  EXPECT_FALSE(HasWavExtension("wav"));
}

}  // namespace
}  // namespace tapirex::intake
