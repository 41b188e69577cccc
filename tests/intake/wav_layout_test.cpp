// WAV and RF64 layouts beyond the canonical one: chunk order, 64-bit sizes, sizes that
// wrapped, the integer sample paths, full-resolution samples, and what is refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "intake/audio_extensions.h"
#include "intake/byte_source.h"
#include "intake/recording_loader.h"
#include "intake/riff_chunks.h"
#include "intake/wav_bytes.h"
#include "state/module1.h"

namespace tapirex::intake {
namespace {

using testing::Bytes;
using testing::WavLayout;

Bytes WavFile(const WavLayout& layout, const Bytes& data) {
  Bytes file = testing::WavHeader(layout, data.size());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

Bytes Samples16(const std::vector<std::int16_t>& values) {
  Bytes out;
  for (const std::int16_t v : values) testing::Put16(out, static_cast<std::uint16_t>(v));
  return out;
}

std::vector<std::uint8_t> SamplesOf(const LoadedRecording& recording) {
  return {recording.WaveData.begin(),
          recording.WaveData.begin() + (recording.SampleCount - state::kWavHeaderLength)};
}

LoadedRecording Load(const Bytes& file, const std::string& name, LoadOptions options = {}) {
  MemorySource source(file);
  auto loaded = LoadRecording(source, name, options);
  EXPECT_TRUE(loaded) << loaded.Failure().Message;
  return loaded ? std::move(loaded.Value()) : LoadedRecording{};
}

TEST(WavLayouts, ThousandsOfChunksBeforeFmtAreStillDecoded) {
  Bytes junk;
  for (int i = 0; i < 2000; ++i) {
    testing::PutTag(junk, "JUNK");
    testing::Put32(junk, 3);
    junk.insert(junk.end(), {1, 2, 3, 0});  // odd length, padded
  }
  const Bytes data = Samples16({-32768, -256, 0, 256, 32767, 100});
  const LoadedRecording recording =
      Load(WavFile({1, 2, 16, 22050, junk}, data), "junk.wav", {ChannelChoice::Right});
  EXPECT_EQ(recording.Path, IntakePath::Converted);
  EXPECT_EQ(SamplesOf(recording), (std::vector<std::uint8_t>{127, 129, 128}));
}

TEST(WavLayouts, Rf64IsReadThroughItsSixtyFourBitSizes) {
  const WavLayout layout = testing::Pcm(1, 16, 192000);
  Bytes file = testing::Rf64Header(layout, 6);
  const Bytes data = Samples16({-32768, 0, 32767});
  file.insert(file.end(), data.begin(), data.end());
  const LoadedRecording recording = Load(file, "long.rf64");
  EXPECT_EQ(recording.SampleRate, 192000);
  EXPECT_EQ(SamplesOf(recording), (std::vector<std::uint8_t>{0, 128, 255}));
}

// The integer path for 8- and 16-bit samples must give what the float path gives: every
// 16-bit value, once as 16-bit PCM and once as 32-bit float of the same value.
TEST(WavLayouts, IntegerSamplesConvertAsTheirFloatEquivalents) {
  std::vector<std::int16_t> every(65536);
  for (int v = -32768; v <= 32767; ++v)
    every[static_cast<std::size_t>(v + 32768)] = static_cast<std::int16_t>(v);
  Bytes floats;
  for (const std::int16_t v : every) {
    const float f = static_cast<float>(v) / 32768.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    testing::Put32(floats, bits);
  }
  const LoadedRecording integer = Load(WavFile(testing::Pcm(1, 16), Samples16(every)), "s16.wav");
  const LoadedRecording floating = Load(WavFile(testing::Float32(1), floats), "f32.wav");
  ASSERT_EQ(integer.SampleCount, 65536 + 44);
  EXPECT_EQ(SamplesOf(integer), SamplesOf(floating));

  // 8-bit stereo is not canonical, so it is decoded too, and must keep every value.
  Bytes stereo8;
  for (int v = 0; v < 256; ++v) stereo8.insert(stereo8.end(), {static_cast<std::uint8_t>(v), 128});
  const LoadedRecording eight = Load(WavFile(testing::Pcm(2, 8), stereo8), "u8.wav");
  ASSERT_EQ(eight.SampleCount, 256 + 44);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(SamplesOf(eight)[static_cast<std::size_t>(v)], v);
}

TEST(WavLayouts, FullResolutionSamplesAreTheChosenChannelAsFloats) {
  const Bytes data = Samples16({1, -32768, 2, 16384, 3, -1});
  const LoadedRecording best = Load(WavFile(testing::Pcm(2, 16), data), "s.wav", {ChannelChoice::Best, true});
  EXPECT_EQ(best.FullResolution, (std::vector<float>{-1.0f, 0.5f, -1.0f / 32768}));
  EXPECT_EQ(SamplesOf(best), (std::vector<std::uint8_t>{0, 192, 128}));
  const LoadedRecording left = Load(WavFile(testing::Pcm(2, 16), data), "s.wav", {ChannelChoice::Left, true});
  EXPECT_EQ(left.FullResolution, (std::vector<float>{1.0f / 32768, 2.0f / 32768, 3.0f / 32768}));

  // Canonical files are taken byte by byte; their full resolution is the bytes themselves.
  const LoadedRecording raw =
      Load(WavFile(testing::Pcm(1, 8), {0, 128, 255, 64}), "u8.wav", {ChannelChoice::Best, true});
  EXPECT_EQ(raw.Path, IntakePath::Raw);
  EXPECT_EQ(raw.FullResolution, (std::vector<float>{-1.0f, 0.0f, 127.0f / 128, -0.5f}));
  EXPECT_TRUE(Load(WavFile(testing::Pcm(1, 8), {1, 2}), "u8.wav").FullResolution.empty());
}

// A scan wants only the floats; without the 8-bit samples beside them a large recording
// takes a fifth less memory, and the floats are the same.
TEST(WavLayouts, FullResolutionAloneGivesTheSameSamplesWithoutTheEightBitOnes) {
  Bytes raw(70000);  // more than one reading buffer of raw bytes
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 7);
  const struct {
    const char* Name;
    Bytes File;
  } cases[] = {
      {"canonical u8", WavFile(testing::Pcm(1, 8), raw)},
      {"stereo s16", WavFile(testing::Pcm(2, 16), Samples16({1, -32768, 2, 16384, 3, -1}))},
      {"float", WavFile(testing::Float32(1), Bytes(16, 0x3E))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const LoadedRecording both = Load(c.File, "a.wav", {.KeepFullResolution = true});
    const LoadedRecording floats = Load(c.File, "a.wav", {.KeepFullResolution = true, .KeepWaveData = false});
    EXPECT_FALSE(both.FullResolution.empty());
    EXPECT_EQ(floats.FullResolution, both.FullResolution);
    EXPECT_TRUE(floats.WaveData.empty());
    EXPECT_EQ(floats.SampleCount, both.SampleCount);
  }
}

TEST(WavLayouts, BytesNoFormatFitsAreRawOnlyInAWavName) {
  const Bytes text(100, 'x');
  const LoadedRecording raw = Load(text, "/t/tape.wav");
  EXPECT_EQ(raw.Path, IntakePath::Raw);
  EXPECT_EQ(raw.SampleCount, 100);
  ASSERT_EQ(raw.Warnings.size(), 1u);
  EXPECT_NE(raw.Warnings[0].find("/t/tape.wav"), std::string::npos) << raw.Warnings[0];
  EXPECT_NE(raw.Warnings[0].find("every byte from offset 44"), std::string::npos) << raw.Warnings[0];

  for (const std::string name : {"/t/tape.flac", "/t/tape.bin", "/t/tape"}) {
    MemorySource source(text);
    auto refused = LoadRecording(source, name);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.Failure().Message.rfind("Cannot load " + name + ": it is not audio", 0), 0u)
        << refused.Failure().Message;
  }
}

// A source as long as a recording of several gigabytes, made up as it is read.
class HugeSource final : public ByteSource {
 public:
  HugeSource(Bytes header, std::uint64_t dataLength, std::uint8_t fill)
      : header_(std::move(header)), size_(header_.size() + dataLength), fill_(fill) {}
  std::uint64_t Size() const override { return size_; }
  std::int64_t Read(std::uint64_t offset, std::span<std::uint8_t> destination) override {
    if (offset >= size_) return 0;
    const std::size_t count = std::min<std::uint64_t>(destination.size(), size_ - offset);
    const std::size_t fromHeader = offset < header_.size() ? std::min(count, header_.size() - offset) : 0;
    if (fromHeader > 0) std::memcpy(destination.data(), header_.data() + offset, fromHeader);
    std::memset(destination.data() + fromHeader, fill_, count - fromHeader);
    return static_cast<std::int64_t>(count);
  }
  std::string ErrorText() const override { return {}; }

 private:
  Bytes header_;
  std::uint64_t size_;
  std::uint8_t fill_;
};

TEST(WavLayouts, DataLongerThanItsWrappedLengthIsReadToTheEndWithAWarning) {
  // 32 channels of 16 bits keep the frame count (and the test's memory) small.
  const WavLayout layout = testing::Pcm(32, 16, 192000);
  constexpr std::uint64_t kFrameBytes = 64;
  constexpr std::uint64_t kDataLength = (std::uint64_t{1} << 32) + 1000 * kFrameBytes;
  HugeSource source(testing::WavHeader(layout, kDataLength), kDataLength, 0x40);
  auto loaded = LoadRecording(source, "/t/long.wav", ChannelChoice::Left);
  ASSERT_TRUE(loaded) << loaded.Failure().Message;
  const LoadedRecording& recording = loaded.Value();
  EXPECT_EQ(static_cast<std::uint64_t>(recording.SampleCount), kDataLength / kFrameBytes + 44);
  EXPECT_EQ(recording.WaveData[static_cast<std::size_t>(recording.SampleCount) - 45], 192);  // 0x4040
  ASSERT_EQ(recording.Warnings.size(), 1u);
  EXPECT_NE(recording.Warnings[0].find("/t/long.wav"), std::string::npos);
  EXPECT_NE(recording.Warnings[0].find("read to the end of the file"), std::string::npos);
}

TEST(WavLayouts, OnlyALastDataChunkThatOutgrewItsLengthCountsAsWrapped) {
  constexpr std::uint64_t k4G = std::uint64_t{1} << 32;
  const struct {
    std::uint64_t Actual;
    std::uint32_t Declared;
    bool Wrapped;
  } cases[] = {
      {k4G + 100, 100, true},           // the low 32 bits of the true length
      {k4G + 100, 0xFFFFFFFF, true},    // a writer that stopped counting
      {k4G + 100, 99, false},           // something else follows the samples
      {1000, 100, false},               // an ordinary trailing chunk
      {0xFFFFFFFF, 0xFFFFFFFF, false},  // exactly full, nothing beyond
  };
  for (const auto& c : cases) {
    RiffLayout layout{.HeaderChunksFit = true, .HasFmt = true, .HasData = true, .DataOffset = 44};
    layout.DeclaredDataLength = c.Declared;
    EXPECT_EQ(DataLengthWrapped(layout, 44 + c.Actual), c.Wrapped) << c.Actual << " " << c.Declared;
  }
}

TEST(AudioExtensionList, NamesWhatLibsndfileReadsInAnyCase) {
  const std::vector<std::string>& extensions = AudioExtensions();
  for (const char* expected : {"aif", "aiff", "au", "caf", "flac", "mp3", "ogg", "rf64", "w64", "wav"})
    EXPECT_TRUE(HasAudioExtension(std::string("/t/tape.") + expected)) << expected;
  EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
  EXPECT_EQ(std::count(extensions.begin(), extensions.end(), "raw"), 0);
  // clang-format off
  const struct { const char* Path; bool Audio; const char* Stem; } cases[] = {
      {"/t/Tape.FLAC", true,  "/t/Tape"},
      {"/t/a.b.wav",   true,  "/t/a.b"},
      {"/t/.wav",      true,  "/t/"},
      {"/t/tape.txt",  false, "/t/tape.txt"},
      {"/t.flac/tape", false, "/t.flac/tape"},
      {"/t/wav",       false, "/t/wav"},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(HasAudioExtension(c.Path), c.Audio) << c.Path;
    EXPECT_EQ(WithoutAudioExtension(c.Path), c.Stem) << c.Path;
  }
}

}  // namespace
}  // namespace tapirex::intake
