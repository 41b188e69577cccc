#include "tape/block_pulses.h"

#include "tape/checksum.h"
#include "tape/format.h"

namespace tapirex::tape {
namespace {

void AppendRun(std::vector<PulseKind>& pulses, int count, PulseKind kind) {
  pulses.insert(pulses.end(), static_cast<std::size_t>(count), kind);
}

}  // namespace

void AppendFrame(std::vector<PulseKind>& pulses, std::uint8_t value) {
  pulses.push_back(PulseKind::Long);
  for (int bit = kBitsPerByte - 1; bit >= 0; --bit)
    pulses.push_back((value >> bit & 1) != 0 ? PulseKind::Long : PulseKind::Short);
}

void AppendFramesWithChecksum(std::vector<PulseKind>& pulses, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) AppendFrame(pulses, b);
  const std::uint16_t checksum = ChecksumOf(bytes);
  AppendFrame(pulses, static_cast<std::uint8_t>(checksum >> 8));
  AppendFrame(pulses, static_cast<std::uint8_t>(checksum & 0xFF));
}

void AppendBlock(std::vector<PulseKind>& pulses, std::span<const std::uint8_t> bytes,
                 const BlockGrammar& grammar, int copies) {
  pulses.reserve(pulses.size() + static_cast<std::size_t>(grammar.LeaderShorts) +
                 static_cast<std::size_t>(copies) * (bytes.size() + kChecksumLength + 1) * kPulsesPerFrame);
  AppendRun(pulses, grammar.LeaderShorts, PulseKind::Short);
  AppendRun(pulses, grammar.MarkLongs, PulseKind::Long);
  AppendRun(pulses, grammar.MarkShorts, PulseKind::Short);
  AppendRun(pulses, grammar.LongsAfterMark, PulseKind::Long);
  for (int copy = 0; copy < copies; ++copy) {
    if (copy > 0) AppendRun(pulses, grammar.CopyGapShorts, PulseKind::Short);
    AppendFramesWithChecksum(pulses, bytes);
    AppendRun(pulses, kLongsAfterCopy, PulseKind::Long);
  }
}

}  // namespace tapirex::tape
