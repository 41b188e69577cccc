#pragma once

// Fixture recordings with the images they hold, loaded as the scan reads them.

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/file_bytes.h"
#include "intake/full_resolution.h"
#include "intake/recording_loader.h"
#include "state/module1.h"

namespace tapirex::testing {

struct FixtureTape {
  std::string Recording;            // relative to the fixtures folder
  std::vector<std::string> Images;  // one per program, in tape order
  bool FullResolutionOnly = false;  // the 8-bit view loses it (a quiet 16-bit recording)
};

inline void PrintTo(const FixtureTape& tape, std::ostream* out) { *out << tape.Recording; }

struct LoadedTape {
  std::vector<std::uint8_t> Samples;  // empty when the recording cannot be read
  std::vector<float> FullSamples;     // the same at the recording's own resolution
  int Rate = 0;
  std::vector<std::vector<std::uint8_t>> Images;
};

inline LoadedTape LoadFixtureTape(const FixtureTape& tape) {
  LoadedTape loaded;
  const std::string dir = TAPIREX_FIXTURES_DIR "/";
  auto recording = intake::LoadRecording(dir + tape.Recording);
  if (!recording) return loaded;
  const auto count = static_cast<std::size_t>(recording.Value().SampleCount - state::kWavHeaderLength);
  loaded.Samples.assign(recording.Value().WaveData.begin(),
                        recording.Value().WaveData.begin() + static_cast<std::ptrdiff_t>(count));
  loaded.Rate = recording.Value().SampleRate;
  if (auto full = intake::LoadFullResolution(dir + tape.Recording))
    loaded.FullSamples = std::move(full.Value().Samples);
  for (const std::string& image : tape.Images) loaded.Images.push_back(ReadBytes(dir + image));
  return loaded;
}

// A test name from a recording's file name.
inline std::string FixtureCaseName(const FixtureTape& tape) {
  std::string name = tape.Recording.substr(tape.Recording.rfind('/') + 1);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace tapirex::testing
