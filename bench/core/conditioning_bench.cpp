// The smoothing filter and the amplifier over a whole long recording, in samples per second.

#include <benchmark/benchmark.h>

#include "conditioning/amplifier.h"
#include "conditioning/smoothing_filter.h"
#include "long_recording.h"

namespace tapirex::bench {
namespace {

state::Module1 LongModule() {
  state::Module1 module;
  testing::TapeSignal{.Samples = MakeTapeRecording(60000, kRepeatFor22050).Samples}.LoadInto(module);
  return module;
}

void BM_SmoothingFilter(benchmark::State& state) {
  state::Module1 module = LongModule();
  const auto width = static_cast<float>(module.SampleCount - state::kWavHeaderLength);
  for (auto _ : state) benchmark::DoNotOptimize(conditioning::SmoothSelection(module, 0, width));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(width));
}
BENCHMARK(BM_SmoothingFilter)->Unit(benchmark::kMillisecond);

void BM_Amplifier(benchmark::State& state) {
  state::Module1 module = LongModule();
  const auto range = conditioning::AmplifierRangeFor(module, 0, 0, true);
  for (auto _ : state) {
    // Gain 100 leaves the samples as they are, so every iteration does the same work.
    conditioning::Amplify(module, *range, 100);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (range->Rounds + 1));
}
BENCHMARK(BM_Amplifier)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tapirex::bench
