#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "intake/byte_source.h"

namespace tapirex::intake {

// Which channel of a multi-channel recording becomes the 8-bit mono samples.
enum class ChannelChoice {
  Best,   // the channel with the most signal energy
  Left,   // the first channel
  Right,  // the second channel (the first, when there is only one)
};

// How the bytes were turned into samples.
enum class IntakePath {
  Raw,        // every byte from offset 44 taken as one sample: canonical 8-bit mono
              // files, files that are not RIFF, files too short to hold a header
  Converted,  // decoded as audio and converted to 8-bit unsigned mono
};

// A recording laid out as WaveData expects it: SampleCount - 44 samples followed by a zero
// tail, so WaveData.size() == SampleCount + 255.
struct LoadedRecording {
  std::vector<std::uint8_t> WaveData;
  std::int32_t SampleCount = 0;
  std::int32_t SampleRate = 0;  // 0 when the file did not say
  std::int32_t SourceChannels = 1;
  IntakePath Path = IntakePath::Raw;
};

// Loads the file at `path`. The error names the file and the reason.
common::Result<LoadedRecording> LoadRecording(const std::string& path,
                                              ChannelChoice channel = ChannelChoice::Best);

// The same from any source; `name` only appears in error messages.
common::Result<LoadedRecording> LoadRecording(ByteSource& source, const std::string& name,
                                              ChannelChoice channel = ChannelChoice::Best);

}  // namespace tapirex::intake
