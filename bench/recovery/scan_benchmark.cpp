// A whole scan of a 10-minute recording at 44.1 kHz, mono 8-bit: the castool recording of
// a small program, spoilt with a little noise, laid end to end. Held against the simplest
// decoder of such tapes reading the same samples, as a ratio of their costs per sample.
// Then, in process CPU time, the scan of a 40 KB program's two copies as a user records it
// (the recorder's 5 kHz band limit, noise at 20 dB, light wow, 3 s of hiss after) and the
// same tape clean, each beside the minimal decoder; and one copy of a 4 KB program near the
// noise limit (10 dB) at 44.1, 96 and 192 kHz, as seconds of tape per CPU second, with one
// noise the edges read and one that every reading of the block's stretch is tried on. The
// scan's first stages are timed apart, and its wall time beside the decoder's. `--rule
// NAME=VALUE` sets a tolerance of the recovery's table for the run (`--rules` lists them).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "cassette_channel.h"
#include "impaired_recording.h"
#include "ratio_reporter.h"
#include "recovery/block_finder.h"
#include "recovery/edge_finder.h"
#include "recovery/scan.h"
#include "recovery/tape_timing.h"
#include "rule_options.h"

namespace {

constexpr int kRate = 44100;

const std::vector<std::uint8_t>& TenMinutes() {
  static const std::vector<std::uint8_t> samples = [] {
    int sourceRate = 0;
    const std::vector<double> source = tapirex::testing::ReadEncoderOutput(
        TAPIREX_RECOVERY_FIXTURES_DIR "/hello_castool_4400.wav", sourceRate);
    tapirex::testing::Impairment spoil;
    spoil.Rate = kRate;
    spoil.Noise = 0.05;
    const std::vector<std::uint8_t> once =
        tapirex::testing::ToUnsigned8(tapirex::testing::Impair(source, sourceRate, spoil));
    const std::size_t target = 10 * 60 * kRate;
    std::vector<std::uint8_t> tape;
    tape.reserve(target);
    while (!once.empty() && tape.size() < target)
      tape.insert(tape.end(), once.begin(),
                  once.begin() + static_cast<std::ptrdiff_t>(std::min(once.size(), target - tape.size())));
    return tape;
  }();
  return samples;
}

// What the simplest console decoder of these tapes does, in one pass: a pulse runs from one
// fall through the centre to the next, each fall placed by one linear interpolation; a
// pulse longer than a fixed boundary is a 1; a long pulse starts a frame of eight bits, and
// each byte is pushed out. No leader, no mark, no checksum, no second copy.
template <typename Sample>
std::vector<std::uint8_t> DecodeMinimally(std::span<const Sample> samples, double boundary) {
  using Level = std::conditional_t<std::is_same_v<Sample, float>, float, int>;
  constexpr Level kCentre = std::is_same_v<Sample, float> ? 0 : 128;
  constexpr int kIdle = -1;
  std::vector<std::uint8_t> bytes;
  double lastFall = 0;
  Level previous = kCentre;
  int bit = kIdle;
  unsigned value = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Level sample = samples[i];
    if (sample < kCentre && previous >= kCentre) {
      const double fall =
          static_cast<double>(i) - 1 + static_cast<double>(previous - kCentre) / (previous - sample);
      const bool isLong = fall - lastFall >= boundary;
      lastFall = fall;
      if (bit == kIdle) {
        if (isLong) bit = 0;
      } else {
        value = value << 1 | (isLong ? 1u : 0u);
        if (++bit == 8) {
          bytes.push_back(static_cast<std::uint8_t>(value));
          bit = kIdle;
        }
      }
    }
    previous = sample;
  }
  return bytes;
}

void BM_ScanTenMinutesAt44k(benchmark::State& state) {
  const std::vector<std::uint8_t>& samples = TenMinutes();
  std::size_t programs = 0;
  for (auto _ : state) {
    const tapirex::recovery::ScanResult scan = tapirex::recovery::ScanRecording(samples, kRate);
    programs = scan.Programs.size();
    benchmark::DoNotOptimize(programs);
  }
  state.counters["programs"] = static_cast<double>(programs);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(samples.size()));
}
// The scan works on several threads: its cost is the time it takes.
BENCHMARK(BM_ScanTenMinutesAt44k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MinimalSinglePassDecoder(benchmark::State& state) {
  const std::vector<std::uint8_t>& samples = TenMinutes();
  // Halfway between the MZ-700's short and long pulses.
  const double boundary =
      (tapirex::recovery::kMz700ShortMicros + tapirex::recovery::kMz700LongMicros) / 2 * kRate / 1e6;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> decoded =
        DecodeMinimally(std::span<const std::uint8_t>(samples), boundary);
    bytes = decoded.size();
    benchmark::DoNotOptimize(decoded.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(BM_MinimalSinglePassDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();

// Recordings made as the cassette sweep makes them, once per process.
struct Played {
  std::vector<float> Samples;
  double TapeSeconds = 0;
};

const Played& Recorded(const std::string& name) {
  static std::map<std::string, Played> made;
  static std::mutex guard;
  std::lock_guard lock(guard);
  if (auto found = made.find(name); found != made.end()) return found->second;
  using tapirex::bench::Condition;
  Condition condition;
  double snr = 20;
  std::uint32_t seed = 1;
  tapirex::bench::Tape tape;
  if (name == "realistic" || name == "clean") {
    tape = tapirex::bench::FromEncoder(tapirex::tape::Family::Mz700, 2, 40960);
    condition.SignalLowPassHertz = 5000;
    condition.NoiseLowPassHertz = 5000;
    if (name == "clean") {
      snr = std::numeric_limits<double>::infinity();
      condition.WowDepth = 0;
      condition.AfterSeconds = 0.5;
    }
  } else {
    tape = tapirex::bench::FromEncoder(tapirex::tape::Family::Mz700, 1, 4096);
    condition.Rate = std::stoi(name);
    snr = 10;
    if (const auto at = name.find("_seed"); at != std::string::npos)
      seed = static_cast<std::uint32_t>(std::stoi(name.substr(at + 5)));
  }
  Played played;
  played.Samples = tapirex::bench::Record(tape, condition, snr, seed);
  played.TapeSeconds = static_cast<double>(played.Samples.size()) / condition.Rate;
  return made.emplace(name, std::move(played)).first->second;
}

int RateOf(const std::string& name) {
  return name == "realistic" || name == "clean" ? kRate : std::stoi(name);
}

void BM_ScanRecorded(benchmark::State& state, const std::string& name) {
  const Played& played = Recorded(name);
  std::size_t programs = 0;
  for (auto _ : state) {
    const tapirex::recovery::ScanResult scan = tapirex::recovery::ScanRecording(played.Samples, RateOf(name));
    programs = scan.Programs.size() == 1 && scan.Programs[0].Verified() ? 1 : 0;
    benchmark::DoNotOptimize(programs);
  }
  state.counters["verified"] = static_cast<double>(programs);
  // Seconds of tape per second of the process's CPU: how much faster than real time on one core.
  state.counters["x_real_time"] =
      benchmark::Counter(played.TapeSeconds, benchmark::Counter::kIsIterationInvariantRate);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(played.Samples.size()));
}

void BM_MinimalRecorded(benchmark::State& state, const std::string& name) {
  const Played& played = Recorded(name);
  const double boundary =
      (tapirex::recovery::kMz700ShortMicros + tapirex::recovery::kMz700LongMicros) / 2 * RateOf(name) / 1e6;
  for (auto _ : state) {
    const std::vector<std::uint8_t> decoded =
        DecodeMinimally(std::span<const float>(played.Samples), boundary);
    benchmark::DoNotOptimize(decoded.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(played.Samples.size()));
}

// The scan's first stages alone, as the scan runs them: the edges of both polarities over
// the whole recording, then the blocks of each polarity's pulses.
void BM_EdgesRecorded(benchmark::State& state, const std::string& name) {
  const Played& played = Recorded(name);
  for (auto _ : state) {
    const tapirex::recovery::EdgeTimes edges = tapirex::recovery::FindEdges(played.Samples, RateOf(name));
    benchmark::DoNotOptimize(edges.Rising.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(played.Samples.size()));
}

void BM_BlocksRecorded(benchmark::State& state, const std::string& name) {
  const Played& played = Recorded(name);
  const tapirex::recovery::EdgeTimes edges = tapirex::recovery::FindEdges(played.Samples, RateOf(name));
  for (auto _ : state) {
    for (const auto* list : {&edges.Rising, &edges.Falling}) {
      const auto blocks = tapirex::recovery::FindBlocks(tapirex::recovery::PulseTrain(*list), RateOf(name));
      benchmark::DoNotOptimize(blocks.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(played.Samples.size()));
}

// The whole process's CPU, every thread of the scan counted.
BENCHMARK_CAPTURE(BM_ScanRecorded, realistic, std::string("realistic"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_MinimalRecorded, realistic, std::string("realistic"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ScanRecorded, clean, std::string("clean"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_MinimalRecorded, clean, std::string("clean"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_EdgesRecorded, realistic, std::string("realistic"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_BlocksRecorded, realistic, std::string("realistic"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
// Wall time: the scan on every core the process may use, the decoder on one.
BENCHMARK_CAPTURE(BM_ScanRecorded, realistic_wall, std::string("realistic"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MinimalRecorded, realistic_wall, std::string("realistic"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScanRecorded, noise_limit_44100, std::string("44100"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ScanRecorded, noise_limit_96000, std::string("96000"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ScanRecorded, noise_limit_192000, std::string("192000"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
// Another noise of the same strength, which no reading verifies at 44.1 kHz: every reading
// of the block's stretch runs, in both polarities.
BENCHMARK_CAPTURE(BM_ScanRecorded, every_reading_44100, std::string("44100_seed2"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ScanRecorded, every_reading_96000, std::string("96000_seed2"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ScanRecorded, every_reading_192000, std::string("192000_seed2"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The ten minutes as an 8-bit mono WAV file, for scans outside this program (bench/web).
int WriteTenMinutes(const char* path) {
  const std::vector<std::uint8_t>& samples = TenMinutes();
  const auto word = [](std::uint32_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) text += static_cast<char>(value >> (8 * i) & 0xFF);
    return text;
  };
  const auto size = static_cast<std::uint32_t>(samples.size());
  const std::string header = "RIFF" + word(36 + size, 4) + "WAVEfmt " + word(16, 4) + word(1, 2) +
                             word(1, 2) + word(kRate, 4) + word(kRate, 4) + word(1, 2) + word(8, 2) + "data" +
                             word(size, 4);
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 2;
  const bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                       std::fwrite(samples.data(), 1, samples.size(), file) == samples.size();
  return std::fclose(file) == 0 && written ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-recording") return WriteTenMinutes(argv[2]);
  if (const int status = tapirex::bench::TakeRuleOptions(argc, argv); status >= 0) return status;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tapirex::bench::RatioReporter reporter({
      {"BM_ScanTenMinutesAt44k", "BM_MinimalSinglePassDecoder", 4.0,
       "scan wall time per sample / minimal single-pass decoder"},
      {"BM_ScanRecorded/realistic/process_time", "BM_MinimalRecorded/realistic/process_time", 5.0,
       "scan CPU / minimal decoder, 40 KB as a user records it"},
      {"BM_ScanRecorded/clean/process_time", "BM_MinimalRecorded/clean/process_time", 5.0,
       "scan CPU / minimal decoder, 40 KB clean"},
      {"BM_EdgesRecorded/realistic/process_time", "BM_MinimalRecorded/realistic/process_time", 0,
       "of it the edges, as recorded"},
      {"BM_BlocksRecorded/realistic/process_time", "BM_MinimalRecorded/realistic/process_time", 0,
       "of it the blocks of both polarities, as recorded"},
      {"BM_ScanRecorded/realistic_wall", "BM_MinimalRecorded/realistic_wall", 1.0,
       "scan wall time / minimal decoder's, as recorded"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
