// Any bytes as a dropped file: the loader must give a clear error or a recording laid out
// as WaveData expects, and never read outside a buffer.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "intake/byte_source.h"
#include "intake/recording_loader.h"
#include "state/module1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tapirex;
  intake::MemorySource source(std::span(data, size));
  // The last byte picks the channel of a multi-channel recording; it is part of the file too.
  const auto channel =
      size == 0 ? intake::ChannelChoice::Best : static_cast<intake::ChannelChoice>(data[size - 1] % 3);
  auto loaded = intake::LoadRecording(source, "fuzzed.wav", channel);
  if (!loaded) {
    if (loaded.Failure().Message.empty()) std::abort();
    return 0;
  }
  const intake::LoadedRecording& recording = loaded.Value();
  if (recording.SampleCount < 0) std::abort();
  const auto expectedSize = static_cast<std::size_t>(recording.SampleCount) + state::kZeroTailLength;
  if (recording.WaveData.size() != expectedSize) std::abort();
  // The zero tail is what readers past the last sample rely on.
  for (std::size_t i = expectedSize - state::kZeroTailLength; i < expectedSize; ++i)
    if (recording.WaveData[i] != 0) std::abort();
  if (recording.Path == intake::IntakePath::Raw && recording.SampleCount != static_cast<std::int64_t>(size))
    std::abort();
  return 0;
}
