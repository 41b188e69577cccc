#include "intake/full_resolution.h"

namespace tapirex::intake {

common::Result<FullResolutionRecording> LoadFullResolution(const std::string& path, ChannelChoice channel) {
  auto loaded =
      LoadRecording(path, LoadOptions{.Channel = channel, .KeepFullResolution = true, .KeepWaveData = false});
  if (!loaded) return loaded.Failure();
  LoadedRecording& full = loaded.Value();
  FullResolutionRecording recording;
  recording.Samples = std::move(full.FullResolution);
  recording.SampleRate = full.SampleRate;
  recording.SourceChannels = full.SourceChannels;
  recording.Warnings = std::move(full.Warnings);
  return recording;
}

}  // namespace tapirex::intake
