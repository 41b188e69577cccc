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

// What a pipe or a device, which may never end, is read up to before it is refused.
inline constexpr std::uint64_t kDefaultMostStreamBytes = std::uint64_t{4} << 30;

struct LoadOptions {
  ChannelChoice Channel = ChannelChoice::Best;
  // Also hand out the chosen channel at full resolution (LoadedRecording::FullResolution).
  bool KeepFullResolution = false;
  // Make WaveData, the 8-bit samples; a caller that wants only FullResolution saves a byte
  // per sample without them.
  bool KeepWaveData = true;
  // See kDefaultMostStreamBytes.
  std::uint64_t MostStreamBytes = kDefaultMostStreamBytes;
};

// How the bytes were turned into samples.
enum class IntakePath {
  Raw,        // every byte from offset 44 taken as one sample: canonical 8-bit mono files,
              // and .wav files that libsndfile cannot read (not RIFF, too short, broken)
  Converted,  // decoded by libsndfile and converted to 8-bit unsigned mono
};

// A recording laid out as WaveData expects it: SampleCount - 44 samples followed by a zero
// tail, so WaveData.size() == SampleCount + 255 (WaveData is empty without
// LoadOptions::KeepWaveData).
struct LoadedRecording {
  std::vector<std::uint8_t> WaveData;
  std::int32_t SampleCount = 0;
  std::int32_t SampleRate = 0;  // 0 when the file did not say
  std::int32_t SourceChannels = 1;
  IntakePath Path = IntakePath::Raw;
  // With LoadOptions::KeepFullResolution: the chosen channel, one value per sample in the
  // range -1 to +1 (WaveData[i] is FullResolution[i] rounded to 8 bits), without the header
  // positions or the zero tail. Empty otherwise.
  std::vector<float> FullResolution;
  // What the user should know about a load that succeeded (a wrapped data length, bytes
  // taken as samples because no audio format fitted); each names the file.
  std::vector<std::string> Warnings;
};

// Loads the file at `path`. The error names the file and the reason; a recording too large
// for the memory there is is refused too, never a crash.
common::Result<LoadedRecording> LoadRecording(const std::string& path, const LoadOptions& options);
common::Result<LoadedRecording> LoadRecording(const std::string& path,
                                              ChannelChoice channel = ChannelChoice::Best);

// The same from any source; `name` appears in messages and decides, by its extension,
// whether bytes that are no known audio format are taken raw (.wav) or refused.
common::Result<LoadedRecording> LoadRecording(ByteSource& source, const std::string& name,
                                              const LoadOptions& options);
common::Result<LoadedRecording> LoadRecording(ByteSource& source, const std::string& name,
                                              ChannelChoice channel = ChannelChoice::Best);

}  // namespace tapirex::intake
