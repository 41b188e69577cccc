// The smoothing filter and the amplifier with any selection, view offset and gain: they
// may change samples but never the size of WaveData, and never touch memory outside it.
//
// Input layout: selection left, selection width, view offset and gain as raw 32-bit floats,
// one flag byte, then the samples.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "conditioning/amplifier.h"
#include "conditioning/smoothing_filter.h"
#include "state/module1.h"

namespace {

constexpr std::size_t kSettingsLength = 17;

float FloatAt(const std::uint8_t* p) {
  float value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tapirex;
  if (size < kSettingsLength) return 0;
  const float selLeft = FloatAt(data);
  const float selWidth = FloatAt(data + 4);
  const float gainPercent = FloatAt(data + 12);
  const std::uint8_t flags = data[16];

  state::Module1 module;
  module.ViewOffset = FloatAt(data + 8);
  // Without samples the recording is as before the first load: no elements at all.
  if (!(flags & 0x04)) {
    module.WaveData.assign(data + kSettingsLength, data + size);
    module.WaveData.resize(module.WaveData.size() + state::kZeroTailLength, 0);
    module.SampleCount = static_cast<std::int32_t>(size - kSettingsLength) + state::kWavHeaderLength;
  }
  const std::size_t sizeBefore = module.WaveData.size();

  if (flags & 0x01) conditioning::SmoothSelection(module, selLeft, selWidth);
  if (auto range = conditioning::AmplifierRangeFor(module, selLeft, selWidth, flags & 0x02))
    conditioning::Amplify(module, *range, gainPercent);

  if (module.WaveData.size() != sizeBefore) std::abort();
  return 0;
}
