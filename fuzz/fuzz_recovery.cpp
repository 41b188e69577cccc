// The whole-tape recovery over any samples at any sample rate: it must read nothing but
// the samples it is given, and every program it reports must hold together.
//
// Input layout: one byte choosing the sample rate, then the samples.

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>

#include "recovery/scan.h"

namespace {

// The usual rates, the rates a careless header gives, and the default (0).
constexpr int kRates[] = {22050, 44100, 48000, 11025, 8000, 96000, 0, -1, 1, 4400, 192000, 1 << 30};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tapirex;
  if (size < 1) return 0;
  const int rate = kRates[data[0] % std::size(kRates)];
  const recovery::ScanResult result = recovery::ScanRecording(std::span(data + 1, size - 1), rate);
  for (const recovery::TapeProgram& program : result.Programs) {
    const std::vector<std::uint8_t> image = program.Image();
    for (const std::size_t offset : program.DamagedImageOffsets())
      if (offset >= image.size()) std::abort();
  }
  return 0;
}
