#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "recovery/block_reader.h"

namespace tapirex::recovery {

// The fields of a 128-byte header block.
struct HeaderFields {
  std::uint8_t Attribute = 0;
  std::array<std::uint8_t, 17> Name{};  // in the machine's character set, 0x0D ends it
  std::uint16_t Size = 0;               // body length in bytes
  std::uint16_t Load = 0;
  std::uint16_t Exec = 0;
};

// Reads the fields of `header` (shorter input leaves the missing fields 0).
HeaderFields ParseHeader(std::span<const std::uint8_t> header);

// Whether `header` looks like one a machine wrote: 128 bytes, an attribute a machine uses,
// and a name ended by 0x0D within its 17 bytes. A checksum of 1 bits passes misread
// stretches of tape (zeros above all); these do not pass this.
bool PlausibleHeader(std::span<const std::uint8_t> header);

// One program found on the tape: a header and the body that followed it. Either may be
// missing (a tape that starts in the middle, a body lost to a dropout).
struct TapeProgram {
  std::optional<BlockResult> Header;
  std::optional<BlockResult> Body;
  HeaderFields Fields;  // zero without a header

  // Both blocks present and verified, the header plausible and the body exactly as long as
  // the header says.
  bool Verified() const;
  // The tape image: the 128 header bytes (zeros when missing), then the body.
  std::vector<std::uint8_t> Image() const;
  // Offsets into Image() of bytes in doubt, ascending; a missing header counts whole.
  std::vector<std::size_t> DamagedImageOffsets() const;
};

}  // namespace tapirex::recovery
