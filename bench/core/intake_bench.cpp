// Loading a recording from a file, beside reading the same file into memory and nothing else.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "intake/recording_loader.h"
#include "long_recording.h"
#include "wav_file.h"

namespace tapirex::bench {
namespace {

constexpr std::size_t kIntakeBodyBytes = 60000;  // 5 million samples at 22050/s

const std::string& RecordingFile(bool converted) {
  static const std::string canonical = [] {
    const std::string path = BenchFolder() + "/intake_u8.wav";
    WriteWav(path, MakeTapeRecording(kIntakeBodyBytes, kRepeatFor22050).Samples, 22050);
    return path;
  }();
  // What sound cards record: 16-bit stereo at 44100/s, 40 MB.
  static const std::string stereo = [] {
    const std::string path = BenchFolder() + "/intake_s16_stereo_44k.wav";
    WriteWav(path, MakeTapeRecording(kIntakeBodyBytes, kRepeatFor44100).Samples, 44100, 2, 16);
    return path;
  }();
  return converted ? stereo : canonical;
}

std::int64_t FileSize(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_size;
}

void LoadRecording(benchmark::State& state, bool converted) {
  const std::string& path = RecordingFile(converted);
  for (auto _ : state) {
    auto loaded = intake::LoadRecording(path);
    if (!loaded) state.SkipWithError(loaded.Failure().Message.c_str());
    benchmark::DoNotOptimize(loaded.Value().WaveData.data());
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}

// The least any intake does: open the file, read it whole into fresh memory, close it.
void PlainFileRead(benchmark::State& state, bool converted) {
  const std::string& path = RecordingFile(converted);
  const std::int64_t size = FileSize(path);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    std::int64_t done = 0;
    while (done < size) {
      const ssize_t got = ::read(fd, buffer.get() + done, static_cast<std::size_t>(size - done));
      if (got <= 0) break;
      done += got;
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_IntakeCanonical(benchmark::State& state) { LoadRecording(state, false); }
void BM_PlainReadCanonical(benchmark::State& state) { PlainFileRead(state, false); }
void BM_IntakeConverted(benchmark::State& state) { LoadRecording(state, true); }
void BM_PlainReadConverted(benchmark::State& state) { PlainFileRead(state, true); }
BENCHMARK(BM_IntakeCanonical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadCanonical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntakeConverted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadConverted)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tapirex::bench
