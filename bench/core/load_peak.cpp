// Loads one recording as a drop would and reports the process's peak memory beside the
// size of the file and of the samples kept.
//
//   tapirex_load_peak RECORDING.wav

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "intake/recording_loader.h"

namespace {

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;  // ru_maxrss is in KiB on Linux
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tapirex_load_peak RECORDING.wav\n");
    return 2;
  }
  const double before = PeakResidentMegabytes();
  auto loaded = tapirex::intake::LoadRecording(argv[1]);
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.Failure().Message.c_str());
    return 1;
  }
  constexpr double kMiB = 1024.0 * 1024.0;
  const double file = static_cast<double>(std::filesystem::file_size(argv[1])) / kMiB;
  const double kept = static_cast<double>(loaded.Value().WaveData.size()) / kMiB;
  const double peak = PeakResidentMegabytes();
  std::printf("file %.1f MiB, samples kept %.1f MiB, peak resident %.1f MiB (%.1f before loading)\n", file,
              kept, peak, before);
  std::printf("peak beyond the samples kept: %.2f x the file\n", (peak - before - kept) / file);
  return 0;
}
