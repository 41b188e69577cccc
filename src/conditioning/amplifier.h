#pragma once

#include <cstdint>
#include <optional>

#include "state/module1.h"

namespace tapirex::conditioning {

// Indexes of WaveData the amplifier works on: round(Start + i) for i = 0 to Rounds.
struct AmplifierRange {
  float Start = 0;
  std::int64_t Rounds = 0;
};

// The range of the selection (view units from ViewOffset), or of the whole recording when
// `allData` is set. Nothing when it is narrower than 10 samples: then the gain is not even
// read and nothing needs to be redrawn.
std::optional<AmplifierRange> AmplifierRangeFor(const state::Module1& module, float selLeft, float selWidth,
                                                bool allData);

// Scales the samples of `range` about the centre level 127 by `gainPercent` percent,
// clamped to 0..255. Indexes outside WaveData are skipped.
void Amplify(state::Module1& module, const AmplifierRange& range, float gainPercent);

}  // namespace tapirex::conditioning
