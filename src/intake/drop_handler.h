#pragma once

#include <span>
#include <string>

#include "common/error.h"
#include "intake/audio_extensions.h"
#include "intake/recording_loader.h"
#include "state/module1.h"

namespace tapirex::intake {

// What a drop does to the windows, so the drop logic runs without them.
class DropTarget {
 public:
  virtual ~DropTarget() = default;
  // The horizontal scale width of the overview bar, then of the waveform view.
  virtual void SetViewWidths(float widthSamples) = 0;
  virtual void Redraw() = 0;
  // Whether the Convert dialog's "MZT Oot Mode" box is ticked.
  virtual bool MztMode() const = 0;
  virtual void SetPassButtons(bool infoEnabled, bool bodyEnabled) = 0;
  // Something the user should know about a recording that was loaded (see
  // LoadedRecording::Warnings); called before the redraw.
  virtual void Warn(const std::string& /*message*/) {}
};

// Handles a drop on the waveform view. `fileList` is the dropped file list, or nullptr
// when the dropped data carries none (text, a picture); only its first path is used.
//
// An accepted file replaces the recording whole (WaveData, SampleCount, SampleRate and
// BaseName, the path without its extension). A file that is refused (a name without an audio
// extension, unreadable, not audio) changes nothing at all
// and the error says why. After an accepted file, and after a drop without a file list,
// the view becomes as wide as the recording, is redrawn, and the pass state is reset.
common::Status HandleDrop(state::Module1& module, const std::vector<std::string>* fileList,
                          DropTarget& target, ChannelChoice channel = ChannelChoice::Best);

}  // namespace tapirex::intake
