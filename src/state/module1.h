#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tapirex::state {

// Bytes of zeros kept after the last sample, so that readers looking a little past the end
// of the recording see silence. WaveData has SampleCount + kZeroTailLength elements after a load.
inline constexpr std::int32_t kWavHeaderLength = 44;
inline constexpr std::int32_t kZeroTailLength = 255;

// The recording state that every window and the decoder share. One instance lives for the
// whole process and is owned by the front end (the window program or the CLI), which passes
// it by reference; it is touched only from the user-interface thread.
struct Module1 {
  // One unsigned byte per sample, centre level 127; sample 0 is the first byte after the
  // file's 44-byte header. Empty until the first load.
  std::vector<std::uint8_t> WaveData;

  // Sample index at the left edge of the waveform view; may be fractional.
  float ViewOffset = 0;

  // Length in bytes of the last loaded file as if it were a canonical 8-bit mono WAV, its
  // 44-byte header included (so SampleCount - 44 real samples).
  std::int32_t SampleCount = 0;

  // Path of the last dropped file without its last four characters (".wav").
  std::string BaseName;

  // PassOk[k] is 1 once a decoder pass started by pass button k (0 Info, 1 Body, 2 Start)
  // has verified its checksum.
  std::array<std::int32_t, 3> PassOk{};

  // Elements 1 to 128: the header block of the last verified Info pass in MZT mode.
  // Element 0 is unused so that indexes match the block's record numbers.
  std::array<std::uint8_t, 129> HeaderImage{};

  // Samples per second of the last loaded recording as its header states it; 0 when the
  // file did not say (not RIFF, or too short). Only the recovery engine reads it.
  std::int32_t SampleRate = 0;

  // Bumped on every replacement of WaveData, so that a reader who yielded can tell the
  // recording under it was exchanged.
  std::uint64_t RecordingGeneration = 0;
};

}  // namespace tapirex::state
