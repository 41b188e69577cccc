// How much spoiling the scan survives, axis by axis, beside the decoder driven with the
// best of a range of settings (what an expert would try by hand) on the same samples.
// Each axis runs on until both fail where the signal allows, so the printed table shows
// both limits; the test holds the scan to its limits and to how they compare.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/file_bytes.h"
#include "common/temporary_folder.h"
#include "decoder/decode_run.h"
#include "decoder/recording_report.h"
#include "impaired_recording.h"
#include "intake/recording_loader.h"
#include "recovery/block_finder.h"
#include "recovery/scan.h"
#include "state/module1.h"

namespace tapirex::recovery {
namespace {

using testing::Impairment;
using testing::ReadBytes;
using testing::SampleFormat;

struct Recording {
  std::vector<std::uint8_t> Samples;
  int Rate = 0;
};

struct Level {
  std::string Label;
  Impairment Spoil;
};

// An independent encoder's recording of one program, and where its blocks lie in tape
// time (from a clean reading).
struct Source {
  std::vector<double> Signal;
  int Rate = 0;
  std::vector<std::uint8_t> Image;
  double HeaderSeconds = 0;
  double BodySeconds = 0;
  double BodyDataSeconds = 0;        // where the body's first copy begins
  double BodySecondCopySeconds = 0;  // and its second, when it has one
};

enum class SourceKind {
  Castool,     // castool's output: its second copies are cut short
  TwoCopies,   // another encoder's, with both copies whole: for damage a copy must rescue
  FullCopies,  // a third encoder's at real-machine timing, both copies whole, 16-bit
};

// How the scan's limit compares with the decoder's on an axis.
enum class Versus {
  AsWide,  // the same level, or further
  Wider,   // strictly further
};

struct Axis {
  std::string Name;
  std::vector<Level> Levels;  // mildest first
  std::size_t ScanMustReach;  // levels the scan is required to survive
  Versus Compared = Versus::AsWide;
  SourceKind From = SourceKind::Castool;
};

// 8-bit samples of a fixture recording as a signal of -1..1.
std::vector<double> ReadFixtureSignal(const std::string& path, int& rate) {
  std::vector<double> signal;
  auto loaded = intake::LoadRecording(path);
  if (!loaded) return signal;
  const intake::LoadedRecording& recording = loaded.Value();
  rate = recording.SampleRate;
  const auto count = static_cast<std::size_t>(recording.SampleCount - state::kWavHeaderLength);
  for (std::size_t i = 0; i < count; ++i) signal.push_back((recording.WaveData[i] - 128) / 127.0);
  return signal;
}

void Locate(Source& source) {
  const Impairment clean;
  const std::vector<std::uint8_t> samples =
      testing::ToUnsigned8(testing::Impair(source.Signal, source.Rate, clean));
  const ScanResult scan = ScanRecording(samples, clean.Rate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  ASSERT_TRUE(scan.Programs[0].Verified());
  ASSERT_EQ(scan.Programs[0].Image(), source.Image);
  source.HeaderSeconds = scan.Programs[0].Header->StartPosition / clean.Rate;
  source.BodySeconds = scan.Programs[0].Body->StartPosition / clean.Rate;
  const EdgeTimes edges = FindEdges(samples, clean.Rate);
  const PulseTrain train(scan.Inverted ? edges.Falling : edges.Rising);
  for (const BlockLocation& block : FindBlocks(train, clean.Rate))
    if (block.Kind == BlockKind::Body) source.BodyDataSeconds = train.Start(block.DataStart) / clean.Rate;
  ASSERT_GT(source.BodyDataSeconds, source.BodySeconds);
  if (const auto& second = scan.Programs[0].Body->Place.SecondCopy)
    source.BodySecondCopySeconds = second->Start / clean.Rate;
}

class RobustnessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Source& castool = sources_[SourceKind::Castool];
    castool.Signal =
        testing::ReadEncoderOutput(TAPIREX_RECOVERY_FIXTURES_DIR "/hello_castool_4400.wav", castool.Rate);
    castool.Image = ReadBytes(TAPIREX_FIXTURES_DIR "/hello.mzf");
    Locate(castool);
    Source& twoCopies = sources_[SourceKind::TwoCopies];
    twoCopies.Signal = ReadFixtureSignal(TAPIREX_FIXTURES_DIR "/thirdparty/ram-check.wav", twoCopies.Rate);
    twoCopies.Image = ReadBytes(TAPIREX_FIXTURES_DIR "/thirdparty/ram-check.mzt");
    Locate(twoCopies);
    Source& fullCopies = sources_[SourceKind::FullCopies];
    fullCopies.Signal =
        ReadFixtureSignal(TAPIREX_FIXTURES_DIR "/mzf2wav/conv_clean_44k_s16.wav", fullCopies.Rate);
    fullCopies.Image = ReadBytes(TAPIREX_FIXTURES_DIR "/mzf2wav/screen_demo.mzf");
    Locate(fullCopies);
    ASSERT_GT(fullCopies.BodySecondCopySeconds, fullCopies.BodyDataSeconds);
    folder_ = std::make_unique<testing::TemporaryFolder>();
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static Recording Make(const Source& source, const Impairment& spoil) {
    const std::vector<double> signal = testing::Impair(source.Signal, source.Rate, spoil);
    if (spoil.Format == SampleFormat::U8) return {testing::ToUnsigned8(signal), spoil.Rate};
    // Other sample formats go through a file and the intake, as a user's recording would.
    const std::string path = (folder_->Path() / "spoilt.wav").string();
    testing::WriteWav(path, signal, spoil.Rate, spoil.Format);
    auto loaded = intake::LoadRecording(path);
    if (!loaded) return {};
    auto& value = loaded.Value();
    value.WaveData.resize(static_cast<std::size_t>(value.SampleCount - state::kWavHeaderLength));
    return {std::move(value.WaveData), value.SampleRate};
  }

  static bool ScanRecovers(const Source& source, const Recording& recording) {
    const ScanResult scan = ScanRecording(recording.Samples, recording.Rate);
    return scan.Programs.size() == 1 && scan.Programs[0].Verified() &&
           scan.Programs[0].Image() == source.Image;
  }

  // The decoder on a selection around each block, with every combination of settings
  // an expert would try; a pass counts when any of them writes the right bytes.
  static bool DecoderRecovers(const Source& source, const Recording& recording, double speed) {
    state::Module1 module;
    module.WaveData = recording.Samples;
    module.WaveData.resize(recording.Samples.size() + state::kZeroTailLength, 0);
    module.SampleCount = static_cast<std::int32_t>(recording.Samples.size()) + state::kWavHeaderLength;
    module.BaseName = (folder_->Path() / "decoded").string();
    const double rate = recording.Rate;
    const double lead = 0.2 * rate;
    const double headerStart = std::max(0.0, source.HeaderSeconds / speed * rate - lead);
    const double bodyStart = source.BodySeconds / speed * rate - lead;
    const std::vector<std::uint8_t>& image = source.Image;

    struct Pass {
      std::int16_t Index;
      double Start, Width;
      std::string File;
      std::vector<std::uint8_t> Expected;
    };
    const std::vector<Pass> passes = {{decoder::kInfoPass,
                                       headerStart,
                                       bodyStart - headerStart,
                                       "_HED.dat",
                                       {image.begin(), image.begin() + 128}},
                                      {decoder::kBodyPass,
                                       bodyStart,
                                       static_cast<double>(recording.Samples.size()) - bodyStart,
                                       "_DAT.dat",
                                       {image.begin() + 128, image.end()}}};
    for (const Pass& pass : passes) {
      if (!PassRecovers(module, pass.Index, pass.Start, pass.Width, pass.File, pass.Expected)) return false;
    }
    return true;
  }

  static bool PassRecovers(state::Module1& module, std::int16_t passIndex, double start, double width,
                           const std::string& suffix, const std::vector<std::uint8_t>& expected) {
    // Thresholds around the window's own centre level as well as the default.
    const auto first = static_cast<std::size_t>(std::max(0.0, start));
    const std::size_t last = std::min(module.WaveData.size(), first + static_cast<std::size_t>(width));
    double mean = 0, spread = 0;
    for (std::size_t i = first; i < last; ++i) mean += module.WaveData[i];
    mean /= std::max<std::size_t>(1, last - first);
    for (std::size_t i = first; i < last; ++i) spread += std::abs(module.WaveData[i] - mean);
    spread /= std::max<std::size_t>(1, last - first);
    const double thresholds[] = {120, mean, mean - spread / 2, mean + spread / 2};
    const char* ratios[] = {"1.50", "1.35", "1.65"};

    testing::RecordingReport report;  // MZT mode off
    std::int32_t errorPosition = 0;
    for (const bool reverse : {false, true}) {
      for (const double threshold : thresholds) {
        for (const char* ratio : ratios) {
          decoder::DecodeSettings settings;
          settings.ThresholdText = std::to_string(std::clamp(std::lround(threshold), 1L, 255L));
          settings.RatioText = ratio;
          settings.Reverse = reverse;
          settings.SelLeft = static_cast<float>(start);
          settings.SelWidth = static_cast<float>(width);
          settings.PassIndex = passIndex;
          std::filesystem::remove(module.BaseName + suffix);
          if (decoder::RunDecoder(module, settings, report, errorPosition) ==
                  decoder::RunOutcome::ChecksumOk &&
              ReadBytes(module.BaseName + suffix) == expected)
            return true;
        }
      }
    }
    return false;
  }

  static std::map<SourceKind, Source> sources_;
  static std::unique_ptr<testing::TemporaryFolder> folder_;
};

std::map<SourceKind, Source> RobustnessTest::sources_;
std::unique_ptr<testing::TemporaryFolder> RobustnessTest::folder_;

template <typename Change>
std::vector<Level> Levels(std::initializer_list<std::pair<const char*, double>> values, Change change) {
  std::vector<Level> levels;
  for (const auto& [label, value] : values) {
    Impairment spoil;
    change(spoil, value);
    levels.push_back({label, spoil});
  }
  return levels;
}

// A dropout in a copy of the body of `source`, of the levels' lengths, a fifth of a second
// after the copy begins (at `copyStart` seconds).
std::vector<Level> Dropouts(std::initializer_list<std::pair<const char*, double>> lengths, double copyStart) {
  return Levels(lengths, [copyStart](Impairment& s, double v) {
    s.DropoutStart = copyStart + 0.2;
    s.DropoutSeconds = v;
  });
}

// `sources` tell where the copies of each recording's body begin. One line of levels per
// axis, as the table it is.
// clang-format off
std::vector<Axis> Axes(const std::map<SourceKind, Source>& sources) {
  const Source& twoCopies = sources.at(SourceKind::TwoCopies);
  const Source& fullCopies = sources.at(SourceKind::FullCopies);
  return {
      {"noise RMS (full scale 1)",
       Levels({{"0.05", 0.05}, {"0.1", 0.1}, {"0.125", 0.125}, {"0.15", 0.15}, {"0.2", 0.2}, {"0.225", 0.225}, {"0.25", 0.25}},
              [](Impairment& s, double v) { s.Noise = v; }),
       6, Versus::Wider},
      {"speed, slow",
       Levels({{"0.8", 0.8}, {"0.6", 0.6}, {"0.4", 0.4}, {"0.25", 0.25}, {"0.1", 0.1}},
              [](Impairment& s, double v) { s.Speed = v; }),
       5},
      {"speed, fast",
       Levels({{"1.15", 1.15}, {"1.3", 1.3}, {"1.5", 1.5}, {"1.75", 1.75}, {"2.0", 2.0}, {"2.25", 2.25}, {"2.5", 2.5}, {"3.0", 3.0}},
              [](Impairment& s, double v) { s.Speed = v; }),
       7},
      {"wow at 4 Hz (peak speed deviation)",
       Levels({{"5%", 0.05}, {"10%", 0.1}, {"15%", 0.15}, {"20%", 0.2}, {"25%", 0.25}, {"30%", 0.3}, {"40%", 0.4}, {"50%", 0.5}},
              [](Impairment& s, double v) { s.WowDepth = v; }),
       6, Versus::Wider},
      {"flutter at 10 Hz (peak speed deviation)",
       Levels({{"1%", 0.01}, {"2%", 0.02}, {"5%", 0.05}, {"10%", 0.1}, {"15%", 0.15}, {"20%", 0.2}, {"25%", 0.25}, {"30%", 0.3}},
              [](Impairment& s, double v) { s.WowDepth = v; s.WowHertz = 10; }),
       7},
      {"DC offset (full scale 1)",
       Levels({{"0.2", 0.2}, {"0.4", 0.4}, {"0.6", 0.6}, {"0.8", 0.8}, {"1.0", 1.0}, {"1.2", 1.2}, {"1.4", 1.4}, {"1.45", 1.45}, {"1.5", 1.5}},
              [](Impairment& s, double v) { s.Dc = v; }),
       8},
      {"50 Hz hum amplitude (signal 0.5)",
       Levels({{"0.05", 0.05}, {"0.1", 0.1}, {"0.15", 0.15}, {"0.2", 0.2}, {"0.4", 0.4}, {"0.7", 0.7}, {"1.0", 1.0}, {"1.25", 1.25}, {"1.5", 1.5}},
              [](Impairment& s, double v) { s.Hum = v; }),
       8, Versus::Wider},
      {"level, quiet (gain)",
       Levels({{"x0.1", 0.1}, {"x0.03", 0.03}, {"x0.01", 0.01}, {"x0.007", 0.007}, {"x0.005", 0.005}, {"x0.003", 0.003}},
              [](Impairment& s, double v) { s.Gain = v; }),
       3},
      {"level, loud (gain, clipped above x2)",
       Levels({{"x2", 2}, {"x4", 4}, {"x8", 8}, {"x16", 16}, {"x32", 32}, {"x64", 64}},
              [](Impairment& s, double v) { s.Gain = v; }),
       6},
      {"level fading at 1 Hz (lowest gain)",
       Levels({{"x0.1", 0.1}, {"x0.03", 0.03}, {"x0.01", 0.01}, {"x0.007", 0.007}, {"x0.005", 0.005}, {"x0.003", 0.003}},
              [](Impairment& s, double v) { s.FadeTo = v; }),
       3},
      {"dropout in the body's first copy",
       Dropouts({{"5 ms", 0.005}, {"50 ms", 0.05}, {"500 ms", 0.5}, {"3 s", 3.0}, {"4 s", 4.0}, {"4.5 s", 4.5}},
                twoCopies.BodyDataSeconds),
       5, Versus::Wider, SourceKind::TwoCopies},
      {"dropout in copy 1, full copies (of 10 s)",
       Dropouts({{"50 ms", 0.05}, {"250 ms", 0.25}, {"1 s", 1.0}, {"3 s", 3.0}, {"6 s", 6.0}, {"9.5 s", 9.5}, {"12 s", 12.0}},
                fullCopies.BodyDataSeconds),
       6, Versus::Wider, SourceKind::FullCopies},
      {"dropout in copy 2, full copies (of 10 s)",
       Dropouts({{"50 ms", 0.05}, {"250 ms", 0.25}, {"1 s", 1.0}, {"3 s", 3.0}, {"6 s", 6.0}, {"9.5 s", 9.5}, {"12 s", 12.0}},
                fullCopies.BodySecondCopySeconds),
       7, Versus::AsWide, SourceKind::FullCopies},
      {"noise RMS, full copies",
       Levels({{"0.05", 0.05}, {"0.1", 0.1}, {"0.15", 0.15}, {"0.2", 0.2}, {"0.225", 0.225}, {"0.25", 0.25}, {"0.3", 0.3}},
              [](Impairment& s, double v) { s.Noise = v; }),
       5, Versus::AsWide, SourceKind::FullCopies},
      {"flutter at 8 Hz, full copies",
       Levels({{"5%", 0.05}, {"10%", 0.1}, {"15%", 0.15}, {"20%", 0.2}, {"25%", 0.25}, {"30%", 0.3}, {"35%", 0.35}, {"40%", 0.4}},
              [](Impairment& s, double v) { s.WowDepth = v; s.WowHertz = 8; }),
       7, Versus::AsWide, SourceKind::FullCopies},
      {"polarity",
       Levels({{"inverted", 1}}, [](Impairment& s, double) { s.Invert = true; }), 1},
      {"sample rate, low",
       Levels({{"16000", 16000}, {"11025", 11025}, {"9000", 9000}, {"8000", 8000}, {"6000", 6000}},
              [](Impairment& s, double v) { s.Rate = static_cast<int>(v); }),
       4, Versus::Wider},
      {"sample rate, high",
       Levels({{"32000", 32000}, {"44100", 44100}, {"48000", 48000}, {"96000", 96000}, {"192000", 192000}},
              [](Impairment& s, double v) { s.Rate = static_cast<int>(v); }),
       5},
      {"sample format at 44100",
       Levels({{"u8", 0}, {"s16", 1}, {"s24", 2}, {"float", 3}},
              [](Impairment& s, double v) {
                s.Rate = 44100;
                s.Format = static_cast<SampleFormat>(static_cast<int>(v));
              }),
       4},
  };
}
// clang-format on

TEST_F(RobustnessTest, ScanSurvivesMoreThanTheDecoderAtItsBest) {
  std::printf("%-42s %-14s %-14s\n", "axis", "scan limit", "decoder best");
  for (const Axis& axis : Axes(sources_)) {
    const Source& source = sources_[axis.From];
    std::size_t scanReached = 0;
    while (scanReached < axis.Levels.size() &&
           ScanRecovers(source, Make(source, axis.Levels[scanReached].Spoil)))
      ++scanReached;
    std::size_t decoderReached = 0;
    while (decoderReached < axis.Levels.size()) {
      const Impairment& spoil = axis.Levels[decoderReached].Spoil;
      if (!DecoderRecovers(source, Make(source, spoil), spoil.Speed)) break;
      ++decoderReached;
    }
    // A limit at the end of the range is marked: it lies further still.
    const auto label = [&](std::size_t reached) {
      if (reached == 0) return std::string("none");
      return axis.Levels[reached - 1].Label + (reached == axis.Levels.size() ? " (all)" : "");
    };
    std::printf("%-42s %-14s %-14s\n", axis.Name.c_str(), label(scanReached).c_str(),
                label(decoderReached).c_str());
    EXPECT_GE(scanReached, axis.ScanMustReach) << axis.Name;
    switch (axis.Compared) {
      case Versus::AsWide: EXPECT_GE(scanReached, decoderReached) << axis.Name; break;
      case Versus::Wider: EXPECT_GT(scanReached, decoderReached) << axis.Name; break;
    }
  }
}

}  // namespace
}  // namespace tapirex::recovery
