#include "contents/bytes_on_tape.h"

#include <algorithm>
#include <vector>

#include "tape/block_pulses.h"

namespace tapirex::contents {
namespace {

constexpr std::size_t kPulsesPerFrame = 9;

}  // namespace

std::pair<double, double> BytesOnTape(std::span<const std::uint8_t> data, std::size_t offset,
                                      std::size_t length, double copyStart, double copyEnd,
                                      tape::Family family) {
  std::vector<tape::PulseKind> pulses;
  pulses.reserve((data.size() + 2) * kPulsesPerFrame);
  tape::AppendFramesWithChecksum(pulses, data);
  const tape::FamilyTiming timing = tape::TimingOf(family);
  // Nominal time at the start of each pulse, and at the end of the last.
  std::vector<double> at(pulses.size() + 1, 0.0);
  for (std::size_t i = 0; i < pulses.size(); ++i)
    at[i + 1] = at[i] + (pulses[i] == tape::PulseKind::Long ? timing.Long : timing.Short).PeriodMicros();
  const double scale = at.back() > 0 ? (copyEnd - copyStart) / at.back() : 0;
  const std::size_t first = std::min(offset, data.size());
  const std::size_t end = std::min(data.size(), first + std::max<std::size_t>(length, 1));
  return {copyStart + at[first * kPulsesPerFrame] * scale, copyStart + at[end * kPulsesPerFrame] * scale};
}

}  // namespace tapirex::contents
