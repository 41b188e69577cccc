/*
 * Sorts a file by its first 44 bytes, comparing tags and fields at fixed offsets without walking
 * the chunks.
 */
#include "intake/canonical_wav.h"

#include <cstring>
#include <limits>

namespace tapirex::intake {
namespace {

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  // Each byte is widened before its shift, so a top byte of 128 or more cannot reach a sign bit;
  // 44 AC 00 00 gives 44100.
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint16_t LittleEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool TagAt(const std::uint8_t* header, std::size_t offset, const char* tag) {
  return std::memcmp(header + offset, tag, 4) == 0;
}

}  // namespace

HeaderInfo ClassifyHeader(const std::array<std::uint8_t, kCanonicalHeaderLength>& header) {
  const std::uint8_t* h = header.data();
  if (!TagAt(h, 0, "RIFF") || !TagAt(h, 8, "WAVE")) return {HeaderKind::NotRiff, 0};

  constexpr std::uint16_t kPcm = 1;
  // The data length at offset 40 is not compared, so it does not affect the kind.
  const bool canonical = TagAt(h, 12, "fmt ") && LittleEndian32(h + 16) == 16 &&
                         LittleEndian16(h + 20) == kPcm && LittleEndian16(h + 22) == 1 &&
                         LittleEndian16(h + 34) == 8 && TagAt(h, 36, "data");
  if (!canonical) return {HeaderKind::OtherRiff, 0};

  const std::uint32_t rate = LittleEndian32(h + 24);
  // A rate above 2147483647 does not fit the int32 field and is reported as 0; the header still
  // counts as canonical.
  const auto limit = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  return {HeaderKind::Canonical, static_cast<std::int32_t>(rate > limit ? 0 : rate)};
}

}  // namespace tapirex::intake
