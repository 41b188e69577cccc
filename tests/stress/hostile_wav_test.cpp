// Malformed and unusual WAV files dropped onto a recording that is already loaded: each must
// load harmlessly (the recording laid out as WaveData expects) or be refused with a message
// naming the file, and a refused drop must leave the earlier recording exactly as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/file_bytes.h"
#include "common/temporary_folder.h"
#include "intake/drop_handler.h"
#include "intake/recording_loader.h"
#include "state/module1.h"

namespace tapirex::stress {
namespace {

using testing::WriteBytes;

using Bytes = std::vector<std::uint8_t>;

// 8-bit mono, 22050/s, the canonical 44-byte header, then eight samples.
// clang-format off
const Bytes kCanonical = {
    'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E',
    'f', 'm', 't', ' ', 16, 0, 0, 0,
    1, 0, 1, 0,              // PCM, 1 channel
    0x22, 0x56, 0, 0,        // 22050 samples/s
    0x22, 0x56, 0, 0,        // 22050 bytes/s
    1, 0, 8, 0,              // block align 1, 8 bits
    'd', 'a', 't', 'a', 8, 0, 0, 0,
    10, 20, 30, 40, 50, 60, 70, 80};

// 16-bit stereo behind a 40-byte WAVE_FORMAT_EXTENSIBLE fmt chunk, three frames.
const Bytes kExtensibleStereo = {
    'R', 'I', 'F', 'F', 72, 0, 0, 0, 'W', 'A', 'V', 'E',
    'f', 'm', 't', ' ', 40, 0, 0, 0,
    0xFE, 0xFF, 2, 0,        // extensible, 2 channels
    0x44, 0xAC, 0, 0,        // 44100 frames/s
    0x10, 0xB1, 2, 0,        // 176400 bytes/s
    4, 0, 16, 0,             // block align 4, 16 bits
    22, 0, 16, 0,            // 22 extra bytes, 16 valid bits
    3, 0, 0, 0,              // front left and right
    1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71,  // PCM sub-format
    'd', 'a', 't', 'a', 12, 0, 0, 0,
    0x00, 0x40, 0x00, 0x00,  // left +0.5, right 0
    0x00, 0xC0, 0x00, 0x00,  // left -0.5, right 0
    0x00, 0x00, 0x00, 0x00};
// clang-format on

// Returns `base` with the 32-bit little-endian field at `offset` replaced.
Bytes With32(Bytes base, std::size_t offset, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) base[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
  return base;
}
Bytes With16(Bytes base, std::size_t offset, std::uint16_t value) {
  base[offset] = static_cast<std::uint8_t>(value);
  base[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  return base;
}

// Where the bytes end up: every byte from offset 44 taken as a sample, or decoded as audio.
enum class Expect { Raw, Converted, Either };

struct HostileCase {
  std::string Name;
  Bytes Content;
  Expect Outcome;
};

std::vector<HostileCase> HostileCases() {
  // fmt chunk field offsets in the canonical layout.
  constexpr std::size_t kRiffSize = 4, kFmtSize = 16, kFormat = 20, kChannels = 22, kRate = 24,
                        kBlockAlign = 32, kBits = 34, kDataSize = 40;
  const Bytes pcm16 = With16(With16(kCanonical, kBits, 16), kBlockAlign, 2);
  // clang-format off
  return {
      {"empty", {}, Expect::Raw},
      {"one_byte", {'R'}, Expect::Raw},
      {"header_cut_at_43", Bytes(kCanonical.begin(), kCanonical.begin() + 43), Expect::Raw},
      {"header_only", Bytes(kCanonical.begin(), kCanonical.begin() + 44), Expect::Raw},
      {"riff_size_beyond_file", With32(kCanonical, kRiffSize, 0xFFFFFFF0), Expect::Raw},
      {"data_size_beyond_file", With32(kCanonical, kDataSize, 0x7FFFFFFF), Expect::Raw},
      {"data_size_beyond_file_16_bit", With32(pcm16, kDataSize, 0xFFFFFFFF), Expect::Either},
      {"fmt_size_beyond_file", With32(kCanonical, kFmtSize, 0xFFFFFFF0), Expect::Either},
      {"zero_channels", With16(kCanonical, kChannels, 0), Expect::Either},
      {"zero_channels_16_bit", With16(pcm16, kChannels, 0), Expect::Either},
      {"65535_channels", With16(With16(kCanonical, kChannels, 0xFFFF), kBlockAlign, 0xFFFF), Expect::Either},
      {"zero_rate", With32(kCanonical, kRate, 0), Expect::Raw},
      {"zero_rate_16_bit", With32(pcm16, kRate, 0), Expect::Either},
      {"rate_beyond_int32", With32(pcm16, kRate, 0xFFFFFFFF), Expect::Either},
      {"block_align_0", With16(pcm16, kBlockAlign, 0), Expect::Either},
      {"zero_bits", With16(kCanonical, kBits, 0), Expect::Either},
      {"7_bits", With16(kCanonical, kBits, 7), Expect::Either},
      {"12_bits", With16(pcm16, kBits, 12), Expect::Either},
      {"33_bits", With16(With16(kCanonical, kBits, 33), kBlockAlign, 5), Expect::Either},
      {"format_code_unknown", With16(pcm16, kFormat, 0x1234), Expect::Either},
      {"float_nan_and_infinity",
       {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
        3, 0, 1, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0, 32, 0,
        'd', 'a', 't', 'a', 8, 0, 0, 0,
        0x00, 0x00, 0xC0, 0x7F,   // NaN
        0x00, 0x00, 0x80, 0x7F},  // +infinity
       Expect::Converted},
      {"extensible_40_byte_fmt", kExtensibleStereo, Expect::Converted},
      {"unknown_chunk_before_fmt",
       {'R', 'I', 'F', 'F', 56, 0, 0, 0, 'W', 'A', 'V', 'E',
        'J', 'U', 'N', 'K', 4, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF,
        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0,
        'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 64, 128, 255},
       Expect::Converted},
      {"unknown_chunk_with_absurd_size_before_fmt",
       {'R', 'I', 'F', 'F', 56, 0, 0, 0, 'W', 'A', 'V', 'E',
        'b', 'e', 'x', 't', 0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0,
        'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 64, 128, 255},
       Expect::Either},
      {"odd_data_length_without_pad_byte",
       {'R', 'I', 'F', 'F', 47, 0, 0, 0, 'W', 'A', 'V', 'E',
        'J', 'U', 'N', 'K', 0, 0, 0, 0,
        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0,
        'd', 'a', 't', 'a', 3, 0, 0, 0, 1, 2, 3},
       Expect::Either},
      // Found by the fuzzer: libsndfile parses this header for minutes (an INFO chunk of
      // 4 GB in a 132-byte file, behind 65527 channels).
      {"header_chunk_beyond_file_that_stalls_libsndfile",
       {'R', 'I', 'F', 'F', 0x4E, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
        1, 0, 0xF7, 0xFF, 0xBA, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0,
        0x49, 0x4E, 0x46, 0x4F, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF7,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3B, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xF9, 0xFF},
       Expect::Raw},
      {"no_data_chunk",
       {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E',
        'f', 'm', 't', ' ', 16, 0, 0, 0, 2, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 2, 0, 16, 0,
        'L', 'I', 'S', 'T', 0, 0, 0, 0},
       Expect::Either},
      // RF64 keeps its sizes in a ds64 chunk; these claim a terabyte of samples, or leave
      // the chunk out.
      {"rf64_data_size_beyond_file",
       {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E',
        'd', 's', '6', '4', 28, 0, 0, 0,
        0, 0, 0, 0, 0, 1, 0, 0,  0, 0, 0, 0, 0, 1, 0, 0,  0, 0, 0, 0, 0x80, 0, 0, 0,  0, 0, 0, 0,
        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0,
        'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x40, 0x00, 0xC0},
       Expect::Either},
      {"rf64_without_ds64",
       {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E',
        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0,
        'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x40, 0x00, 0xC0},
       Expect::Either},
      // A data length at its largest value in a small file is no wrap: read what is there.
      {"data_length_at_its_largest",
       With32(With32(pcm16, kDataSize, 0xFFFFFFFF), kRiffSize, 0xFFFFFFFF), Expect::Converted},
  };
  // clang-format on
}

// Offsets where the chunks of a well-formed RIFF file begin and where their headers end.
std::set<std::size_t> ChunkBoundaries(const Bytes& bytes) {
  std::set<std::size_t> boundaries{0, 4, 8, 12};
  for (std::size_t offset = 12; offset + 8 <= bytes.size();) {
    std::uint32_t length;
    std::memcpy(&length, bytes.data() + offset + 4, sizeof length);
    boundaries.insert(offset + 8);
    offset += 8 + length + (length & 1);
    boundaries.insert(offset);
  }
  return boundaries;
}

// Cuts of both well-formed files at every chunk boundary and one byte either side of it.
std::vector<HostileCase> TruncationCases() {
  std::vector<HostileCase> cases;
  for (const auto& [name, whole] : {std::pair{"canonical", kCanonical}, {"extensible", kExtensibleStereo}}) {
    for (const std::size_t boundary : ChunkBoundaries(whole)) {
      for (const std::size_t cut : {boundary - 1, boundary, boundary + 1}) {
        if (boundary == 0 && cut != 0) continue;
        if (cut >= whole.size()) continue;
        cases.push_back({std::string(name) + "_cut_at_" + std::to_string(cut),
                         Bytes(whole.begin(), whole.begin() + cut), Expect::Either});
      }
    }
  }
  return cases;
}

class NullDropTarget final : public intake::DropTarget {
 public:
  void SetViewWidths(float) override {}
  void Redraw() override {}
  bool MztMode() const override { return false; }
  void SetPassButtons(bool, bool) override {}
};

// A recording loaded before the hostile one, to tell whether a refused drop touched it.
state::Module1 EarlierRecording() {
  state::Module1 module;
  module.WaveData.assign(100 + state::kZeroTailLength, 0);
  for (int i = 0; i < 56; ++i)
    module.WaveData[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 3);
  module.SampleCount = 100;
  module.SampleRate = 22050;
  module.BaseName = "/earlier/recording";
  module.RecordingGeneration = 7;
  return module;
}

void ExpectLaidOutForReaders(const state::Module1& module, const Bytes& file, Expect outcome) {
  ASSERT_GE(module.SampleCount, 0);
  ASSERT_EQ(module.WaveData.size(), static_cast<std::size_t>(module.SampleCount) + state::kZeroTailLength);
  // Everything from the last sample on reads as silence.
  const std::size_t samples = module.SampleCount > state::kWavHeaderLength
                                  ? static_cast<std::size_t>(module.SampleCount - state::kWavHeaderLength)
                                  : 0;
  for (std::size_t i = samples; i < module.WaveData.size(); ++i)
    ASSERT_EQ(module.WaveData[i], 0) << "index " << i;

  const bool raw =
      module.SampleCount == static_cast<std::int32_t>(file.size()) &&
      std::equal(module.WaveData.begin(), module.WaveData.begin() + static_cast<std::ptrdiff_t>(samples),
                 file.begin() + std::min<std::size_t>(file.size(), state::kWavHeaderLength));
  if (outcome == Expect::Raw) {
    EXPECT_TRUE(raw) << "expected every byte from offset 44 as a sample";
  } else if (outcome == Expect::Converted) {
    EXPECT_FALSE(raw) << "expected the audio to be decoded";
  }
}

void DropAndCheck(const HostileCase& c) {
  SCOPED_TRACE(c.Name);
  tapirex::testing::TemporaryFolder folder;
  const std::string path = (folder.Path() / (c.Name + ".wav")).string();
  WriteBytes(path, c.Content);

  state::Module1 module = EarlierRecording();
  NullDropTarget target;
  const std::vector<std::string> files{path};
  const common::Status dropped = intake::HandleDrop(module, &files, target);
  if (!dropped) {
    EXPECT_NE(dropped.Failure().Message.find(path), std::string::npos) << dropped.Failure().Message;
    const state::Module1 earlier = EarlierRecording();
    EXPECT_EQ(module.WaveData, earlier.WaveData);
    EXPECT_EQ(module.SampleCount, earlier.SampleCount);
    EXPECT_EQ(module.BaseName, earlier.BaseName);
    EXPECT_EQ(module.RecordingGeneration, earlier.RecordingGeneration);
    return;
  }
  EXPECT_EQ(module.BaseName, path.substr(0, path.size() - 4));
  EXPECT_EQ(module.RecordingGeneration, 8u);
  ExpectLaidOutForReaders(module, c.Content, c.Outcome);
}

TEST(HostileWav, EachLoadsHarmlesslyOrIsRefusedWithoutTouchingTheRecording) {
  for (const HostileCase& c : HostileCases()) DropAndCheck(c);
}

TEST(HostileWav, TruncationAtEveryChunkBoundaryLoadsHarmlessly) {
  for (const HostileCase& c : TruncationCases()) DropAndCheck(c);
}

TEST(HostileWav, ConvertedSamplesKeepTheirValuesAndTheSilenceAfterThem) {
  intake::MemorySource source(kExtensibleStereo);
  auto loaded = intake::LoadRecording(source, "extensible.wav", intake::ChannelChoice::Left);
  ASSERT_TRUE(loaded) << loaded.Failure().Message;
  const intake::LoadedRecording& recording = loaded.Value();
  EXPECT_EQ(recording.Path, intake::IntakePath::Converted);
  EXPECT_EQ(recording.SampleCount, 3 + state::kWavHeaderLength);
  // Readers may look at every index up to SampleCount + 254: that needs the 44 header
  // positions a converted recording never had, as zeros, before the 255-byte tail.
  ASSERT_EQ(recording.WaveData.size(),
            static_cast<std::size_t>(recording.SampleCount) + state::kZeroTailLength);
  EXPECT_EQ(recording.WaveData[0], 192);  // +0.5 of full scale
  EXPECT_EQ(recording.WaveData[1], 64);   // -0.5
  EXPECT_EQ(recording.WaveData[2], 128);  // 0
}

TEST(HostileWav, UnreadableDropsAreRefusedAndNameTheFileAndTheReason) {
  tapirex::testing::TemporaryFolder folder;
  const std::string folderNamedWav = (folder.Path() / "folder.wav").string();
  std::filesystem::create_directory(folderNamedWav);
  const struct {
    std::string Path;
    const char* Reason;
  } cases[] = {
      {folderNamedWav, "it is a folder"},
      {(folder.Path() / "missing.wav").string(), "No such file or directory"},
      {"/dev/null.wav", "No such file or directory"},
      {(folder.Path() / "notes.txt").string(), "not an audio recording"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    state::Module1 module = EarlierRecording();
    NullDropTarget target;
    const std::vector<std::string> files{c.Path};
    const common::Status dropped = intake::HandleDrop(module, &files, target);
    ASSERT_FALSE(dropped);
    EXPECT_NE(dropped.Failure().Message.find(c.Path), std::string::npos) << dropped.Failure().Message;
    EXPECT_NE(dropped.Failure().Message.find(c.Reason), std::string::npos) << dropped.Failure().Message;
    EXPECT_EQ(module.WaveData, EarlierRecording().WaveData);
    EXPECT_EQ(module.SampleCount, 100);
    EXPECT_EQ(module.BaseName, "/earlier/recording");
  }
}

TEST(HostileWav, ANamedPipeOrADeviceIsRefusedAtOnce) {
  tapirex::testing::TemporaryFolder folder;
  const std::string pipe = (folder.Path() / "pipe.wav").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string device = (folder.Path() / "device.wav").string();
  std::filesystem::create_symlink("/dev/zero", device);
  for (const std::string& path : {pipe, device}) {
    SCOPED_TRACE(path);
    state::Module1 module = EarlierRecording();
    NullDropTarget target;
    const std::vector<std::string> files{path};
    // Run the drop aside, so that a drop that waits for a writer fails the test instead of
    // hanging it; a writer is then opened to release it.
    auto dropped = std::async(std::launch::async, [&] { return intake::HandleDrop(module, &files, target); });
    if (dropped.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      const int writer = ::open(pipe.c_str(), O_WRONLY);
      dropped.wait();
      ::close(writer);
      FAIL() << "the drop waited for the pipe to be written";
    }
    const common::Status status = dropped.get();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.Failure().Message, "Cannot read " + path + ": it is not a regular file");
    EXPECT_EQ(module.SampleCount, 100);
  }
}

// A source whose reads fail part of the way through, as a disk or network share can.
class FailingSource final : public intake::ByteSource {
 public:
  FailingSource(Bytes bytes, std::uint64_t failFrom) : bytes_(std::move(bytes)), failFrom_(failFrom) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::int64_t Read(std::uint64_t offset, std::span<std::uint8_t> destination) override {
    if (offset + destination.size() > failFrom_) return -1;
    return intake::MemorySource(bytes_).Read(offset, destination);
  }
  std::string ErrorText() const override { return "Input/output error"; }

 private:
  Bytes bytes_;
  std::uint64_t failFrom_;
};

TEST(HostileWav, ReadErrorsAreReportedWithTheReason) {
  for (const Bytes& file : {kCanonical, kExtensibleStereo}) {
    for (const std::uint64_t failFrom :
         {std::uint64_t{0}, std::uint64_t{40}, std::uint64_t{file.size() - 1}}) {
      SCOPED_TRACE(failFrom);
      FailingSource source(file, failFrom);
      auto loaded = intake::LoadRecording(source, "flaky.wav");
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.Failure().Message, "Cannot read flaky.wav: Input/output error");
    }
  }
}

}  // namespace
}  // namespace tapirex::stress
