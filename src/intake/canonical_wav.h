#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tapirex::intake {

inline constexpr std::size_t kCanonicalHeaderLength = 44;

// What the first 44 bytes of a file say about its layout.
enum class HeaderKind {
  Canonical,  // RIFF/WAVE, a 16-byte PCM fmt chunk, 1 channel, 8 bits, data header at 36
  OtherRiff,  // a RIFF/WAVE file of any other layout: decode it as audio
  NotRiff,    // anything else, taken byte by byte
};

struct HeaderInfo {
  HeaderKind Kind = HeaderKind::NotRiff;
  std::int32_t SampleRate = 0;  // known for canonical headers only
};

HeaderInfo ClassifyHeader(const std::array<std::uint8_t, kCanonicalHeaderLength>& header);

}  // namespace tapirex::intake
