#include "intake/drop_handler.h"

namespace tapirex::intake {
namespace {

// Makes the view span the recording and resets the pass state, after every drop that did
// not refuse its file.
void ResetViewAndPasses(state::Module1& module, DropTarget& target) {
  target.SetViewWidths(static_cast<float>(module.SampleCount + 1));
  target.Redraw();
  module.PassOk[0] = 0;
  module.PassOk[1] = 0;
  // In MZT mode a new recording needs its header pass again before the body pass.
  if (target.MztMode())
    target.SetPassButtons(true, false);
  else
    target.SetPassButtons(true, true);
}

}  // namespace

common::Status HandleDrop(state::Module1& module, const std::vector<std::string>* fileList,
                          DropTarget& target, ChannelChoice channel) {
  if (fileList == nullptr || fileList->empty()) {
    ResetViewAndPasses(module, target);
    return common::Done{};
  }
  const std::string& path = fileList->front();
  if (!HasAudioExtension(path))
    return common::Error{"Cannot load " + path +
                         ": it is not an audio recording (the name does not end in .wav, .flac or another "
                         "audio extension)"};

  auto loaded = LoadRecording(path, channel);
  if (!loaded) return loaded.Failure();

  // Only now, with the new recording complete, is the old one replaced.
  LoadedRecording& recording = loaded.Value();
  module.BaseName = WithoutAudioExtension(path);
  module.WaveData = std::move(recording.WaveData);
  module.SampleCount = recording.SampleCount;
  module.SampleRate = recording.SampleRate;
  ++module.RecordingGeneration;
  for (const std::string& warning : recording.Warnings) target.Warn(warning);
  ResetViewAndPasses(module, target);
  return common::Done{};
}

}  // namespace tapirex::intake
