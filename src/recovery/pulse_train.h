#pragma once

#include <cstddef>
#include <span>

namespace tapirex::recovery {

// The pulses of one polarity: pulse k runs from edge k to edge k + 1 (same direction), so
// its period is the whole pulse, both halves together. A view; the edges stay owned by
// EdgeTimes.
class PulseTrain {
 public:
  explicit PulseTrain(std::span<const double> edges) : edges_(edges) {}

  std::size_t Count() const { return edges_.size() < 2 ? 0 : edges_.size() - 1; }
  // Period of pulse `k` in samples; `k` < Count().
  double Period(std::size_t k) const { return edges_[k + 1] - edges_[k]; }
  // Sample position where pulse `k` begins; `k` <= Count().
  double Start(std::size_t k) const { return edges_[k]; }

 private:
  std::span<const double> edges_;
};

// The two pulse lengths of a block, in samples, and the boundary between them.
struct PulseTiming {
  double Short = 0;
  double Long = 0;
  double Boundary() const { return (Short + Long) / 2; }
};

}  // namespace tapirex::recovery
