// A decoder run over any samples with any selection and settings. While the run yields
// after a byte, the input may also drop a shorter recording, empty the recording, smooth or
// amplify it, as a user can: the run must go on reading only what is there.
//
// Input layout: a 24-byte settings block (see DecoderInput), then the samples.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "conditioning/amplifier.h"
#include "conditioning/smoothing_filter.h"
#include "decoder/decode_run.h"
#include "decoder/recording_report.h"
#include "state/module1.h"

namespace {

using namespace tapirex;

constexpr std::size_t kSettingsLength = 24;
constexpr std::size_t kYieldScriptLength = 8;

// Texts a caption should never hold but a hostile caller might pass.
const char* const kOddTexts[] = {"", "abc", "1e300", "-5", "127.5", "nan", "-0", "999999999999"};

// An output folder that does not exist, so that writes fail fast instead of filling a disk.
constexpr const char* kUnwritableBase = "/nonexistent-tapirex-fuzz/recording";

std::uint32_t Word(const std::uint8_t* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

float Selection(const std::uint8_t* p, bool rawFloat, std::uint32_t range) {
  if (rawFloat) {
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }
  return static_cast<float>(Word(p) % range);
}

void LoadSamples(state::Module1& module, const std::uint8_t* samples, std::size_t count) {
  module.WaveData.assign(samples, samples + count);
  module.WaveData.resize(count + state::kZeroTailLength, 0);
  module.SampleCount = static_cast<std::int32_t>(count) + state::kWavHeaderLength;
  ++module.RecordingGeneration;
}

// What a user can do while the run yields after a byte, chosen by the next script byte.
void ActWhileYielding(state::Module1& module, std::uint8_t action) {
  const float left = static_cast<float>(action >> 3) * 7;
  switch (action & 7) {
    case 4: conditioning::SmoothSelection(module, left, 50); break;
    case 5:
      if (auto range = conditioning::AmplifierRangeFor(module, left, 40, action & 8))
        conditioning::Amplify(module, *range, 180);
      break;
    case 6: {  // a drop of a shorter recording: the first half of this one
      const std::vector<std::uint8_t> half(module.WaveData.begin(),
                                           module.WaveData.begin() + module.WaveData.size() / 2);
      LoadSamples(module, half.data(), half.size());
      break;
    }
    case 7: LoadSamples(module, nullptr, 0); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSettingsLength) return 0;
  const std::uint8_t flags = data[0];
  const bool rawFloats = flags & 0x40;
  const std::size_t sampleCount = size - kSettingsLength;
  const auto range = static_cast<std::uint32_t>(sampleCount + 64);

  decoder::DecodeSettings settings;
  settings.Reverse = flags & 0x01;
  const bool mzt = flags & 0x02;
  settings.PassIndex = static_cast<std::int16_t>(std::min((flags >> 2) & 3, 2));
  settings.ThresholdText = flags & 0x10 ? kOddTexts[data[1] % std::size(kOddTexts)] : std::to_string(data[1]);
  settings.RatioText =
      flags & 0x20 ? kOddTexts[data[2] % std::size(kOddTexts)] : "1." + std::to_string(10 + data[2] % 90);
  settings.SelLeft = Selection(data + 3, rawFloats, range);
  settings.SelWidth = Selection(data + 7, rawFloats, range);

  state::Module1 module;
  module.BaseName = kUnwritableBase;
  module.ViewOffset = Selection(data + 11, rawFloats, 64);
  // A verified header from an earlier run, so that Body runs in MZT mode reach the image.
  module.PassOk[decoder::kInfoPass] = flags >> 7;
  LoadSamples(module, data + kSettingsLength, sampleCount);

  testing::RecordingReport report;
  report.Mzt = mzt;
  const std::uint8_t* script = data + 16;
  std::size_t yields = 0;
  report.OnYield = [&] { ActWhileYielding(module, script[yields++ % kYieldScriptLength]); };
  std::int32_t errorPosition = data[15];
  decoder::RunDecoder(module, settings, report, errorPosition);

  if (!report.Files.empty()) std::abort();
  for (const std::string& failure : report.Failures)
    if (failure.find(kUnwritableBase) == std::string::npos) std::abort();
  return 0;
}
