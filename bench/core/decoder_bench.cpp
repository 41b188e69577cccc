// The decoder's cost per sample on a long recording, beside the reference loop over the
// same samples.

#include <benchmark/benchmark.h>

#include <span>

#include "decoder/decode_run.h"
#include "long_recording.h"
#include "null_report.h"
#include "reference_loop.h"

namespace tapirex::bench {
namespace {

constexpr std::size_t kLongBodyBytes = 60000;  // about 5 million samples at 22050/s

const TapeRecording& LongRecording() {
  static const TapeRecording recording = MakeTapeRecording(kLongBodyBytes, kRepeatFor22050);
  return recording;
}

void BM_SpecifiedDecoder(benchmark::State& state) {
  const TapeRecording& recording = LongRecording();
  state::Module1 module;
  testing::TapeSignal{.Samples = recording.Samples}.LoadInto(module);
  decoder::DecodeSettings settings;
  settings.PassIndex = decoder::kBodyPass;
  settings.SelLeft = static_cast<float>(recording.BodyStart);
  settings.SelWidth = static_cast<float>(recording.Samples.size()) - settings.SelLeft;
  // MZT mode without a verified header: the run decodes and checks the block, writes nothing.
  NullReport report(true);
  std::int32_t errorPosition = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(decoder::RunDecoder(module, settings, report, errorPosition));
  }
  if (report.LastMessage != "Check Sum Ok") state.SkipWithError("the long recording did not verify");
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(recording.Samples.size() - recording.BodyStart));
}
BENCHMARK(BM_SpecifiedDecoder)->Unit(benchmark::kMillisecond);

void BM_ReferenceLoop(benchmark::State& state) {
  const TapeRecording& recording = LongRecording();
  const std::span<const std::uint8_t> window(recording.Samples.data() + recording.BodyStart,
                                             recording.Samples.size() - recording.BodyStart);
  for (auto _ : state) benchmark::DoNotOptimize(MeasureReferenceWidths(window, 120));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(window.size()));
}
BENCHMARK(BM_ReferenceLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tapirex::bench
