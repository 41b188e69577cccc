// A whole scan of a 10-minute recording at 44.1 kHz, mono 8-bit: the castool recording of
// a small program, spoilt with a little noise, laid end to end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "impaired_recording.h"
#include "recovery/scan.h"

namespace {

std::vector<std::uint8_t> TenMinutes() {
  int sourceRate = 0;
  const std::vector<double> source = tapirex::testing::ReadEncoderOutput(
      TAPIREX_RECOVERY_FIXTURES_DIR "/hello_castool_4400.wav", sourceRate);
  tapirex::testing::Impairment spoil;
  spoil.Rate = 44100;
  spoil.Noise = 0.05;
  const std::vector<std::uint8_t> once =
      tapirex::testing::ToUnsigned8(tapirex::testing::Impair(source, sourceRate, spoil));
  const std::size_t target = 10 * 60 * 44100;
  std::vector<std::uint8_t> samples;
  samples.reserve(target);
  while (!once.empty() && samples.size() < target)
    samples.insert(
        samples.end(), once.begin(),
        once.begin() + static_cast<std::ptrdiff_t>(std::min(once.size(), target - samples.size())));
  return samples;
}

void BM_ScanTenMinutesAt44k(benchmark::State& state) {
  const std::vector<std::uint8_t> samples = TenMinutes();
  std::size_t programs = 0;
  for (auto _ : state) {
    const tapirex::recovery::ScanResult scan = tapirex::recovery::ScanRecording(samples, 44100);
    programs = scan.Programs.size();
    benchmark::DoNotOptimize(programs);
  }
  state.counters["programs"] = static_cast<double>(programs);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(BM_ScanTenMinutesAt44k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
