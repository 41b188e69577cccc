#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "intake/recording_loader.h"

namespace tapirex::intake {

// One channel of a recording at the resolution it was made with, as floating point with
// full scale at +-1. Quiet 16-bit recordings keep every step the 8-bit view would lose.
struct FullResolutionRecording {
  std::vector<float> Samples;
  std::int32_t SampleRate = 0;  // 0 when the file did not say
  std::int32_t SourceChannels = 1;
  std::vector<std::string> Warnings;  // as LoadedRecording::Warnings
};

// Loads the file at `path` through LoadRecording (the same files are audio, the same
// channel is chosen, the same errors name the file and the reason), keeping the samples'
// own resolution where the file has more than 8 bits.
common::Result<FullResolutionRecording> LoadFullResolution(const std::string& path,
                                                           ChannelChoice channel = ChannelChoice::Best);

}  // namespace tapirex::intake
