#include "intake/drop_handler.h"

#include <algorithm>
#include <cctype>

namespace tapirex::intake {
namespace {

constexpr std::size_t kExtensionLength = 4;  // ".wav"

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

bool HasWavExtension(const std::string& path) {
  if (path.size() < kExtensionLength) return false;
  const std::string extension = path.substr(path.size() - kExtensionLength);
  return std::equal(extension.begin(), extension.end(), ".wav",
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

common::Status HandleDrop(state::Module1& module, const std::vector<std::string>* fileList,
                          DropTarget& target, ChannelChoice channel) {
  if (fileList == nullptr || fileList->empty()) {
    ResetViewAndPasses(module, target);
    return common::Done{};
  }
  const std::string& path = fileList->front();
  if (!HasWavExtension(path))
    return common::Error{"Cannot load " + path +
                         ": it is not a WAV recording (the name does not end in .wav)"};

  auto loaded = LoadRecording(path, channel);
  if (!loaded) return loaded.Failure();

  // Only now, with the new recording complete, is the old one replaced.
  LoadedRecording& recording = loaded.Value();
  module.BaseName = path.substr(0, path.size() - kExtensionLength);
  module.WaveData = std::move(recording.WaveData);
  module.SampleCount = recording.SampleCount;
  module.SampleRate = recording.SampleRate;
  ++module.RecordingGeneration;
  ResetViewAndPasses(module, target);
  return common::Done{};
}

}  // namespace tapirex::intake
