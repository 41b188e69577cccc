#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "recovery/edge_finder.h"
#include "recovery/tape_program.h"

namespace tapirex::recovery {

struct ScanResult {
  int SampleRate = 0;     // the rate the scan worked at
  bool Inverted = false;  // most blocks were read falling edge to falling edge (each says its own)
  std::vector<TapeProgram> Programs;

  // At least one program was found and every one verified.
  bool Succeeded() const;
};

// Finds, reads and verifies every program in the samples of one channel at `sampleRate`
// samples per second (0 or less: the usual 22050): floats at the recording's own resolution
// (full scale +-1), or 8-bit unsigned ones (127 is the centre). Reads `samples` and nothing
// else, so any values at all are safe input. `progress` hears the fraction done, 0 to 1,
// now and then. Once `*stop` is set (from any thread) the scan throws WorkStopped
// (parallel_tasks.h) within a fraction of a second.
ScanResult ScanRecording(std::span<const float> samples, int sampleRate,
                         const ProgressCallback& progress = {}, const std::atomic<bool>* stop = nullptr);
ScanResult ScanRecording(std::span<const std::uint8_t> samples, int sampleRate,
                         const ProgressCallback& progress = {}, const std::atomic<bool>* stop = nullptr);

// Whether `block` of `scan` was read falling edge to falling edge.
bool BlockInverted(const ScanResult& scan, const BlockResult& block);

}  // namespace tapirex::recovery
