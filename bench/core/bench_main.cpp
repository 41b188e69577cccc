// Runs the core benchmarks and prints each held against its reference from the same run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ratio_reporter.h"
#include "wav_file.h"

namespace tapirex::bench {

const std::string& BenchFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tapirex-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

}  // namespace tapirex::bench

int main(int argc, char** argv) {
  using tapirex::bench::Comparison;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tapirex::bench::RatioReporter reporter({
      {"BM_SpecifiedDecoder", "BM_ReferenceLoop", 2.0, "decoder cost per sample / reference loop"},
      {"BM_IntakeCanonical", "BM_PlainReadCanonical", 2.0, "intake of 8-bit mono / reading the file"},
      {"BM_IntakeConverted", "BM_PlainReadConverted", 3.0,
       "intake of 16-bit stereo 44.1 kHz / reading the file"},
      {"BM_WholeProcessTapirexCli", "BM_WholeProcessMinimal", 1.5,
       "whole-process decode of 40 KB at 44100/s / minimal process"},
      {"BM_SmoothingFilter", "BM_ReferenceLoop", 0, "filter cost per sample / reference loop"},
      {"BM_Amplifier", "BM_ReferenceLoop", 0, "amplifier cost per sample / reference loop"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(tapirex::bench::BenchFolder(), ignored);
  return 0;
}
