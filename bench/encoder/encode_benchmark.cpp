// Writing a tape: a program with a 64 KB body, both copies, at 44100 samples per second,
// from image to the WAV file's bytes in memory.

#include <benchmark/benchmark.h>

#include "encoder/wav_writer.h"

namespace {

using namespace tapirex;

tape::TapeImage LargestImage() {
  tape::TapeImage image;
  image.Header[0] = 0x01;
  image.Body.resize(tape::kMaxBodyLength);
  for (std::size_t i = 0; i < image.Body.size(); ++i) image.Body[i] = static_cast<std::uint8_t>(i * 37 + 11);
  image.Header[tape::kSizeOffset] = 0xFF;
  image.Header[tape::kSizeOffset + 1] = 0xFF;
  return image;
}

void BM_EncodeLargestProgram(benchmark::State& state) {
  const tape::TapeImage image = LargestImage();
  encoder::RenderOptions options;
  options.Bits = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto wav = encoder::WavFileBytes(encoder::RenderTape({&image, 1}, options));
    benchmark::DoNotOptimize(wav.Value().data());
    bytes = wav.Value().size();
  }
  state.counters["wav_megabytes"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_EncodeLargestProgram)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
