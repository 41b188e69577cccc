#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "recovery/block_reader.h"
#include "tape/header.h"

namespace tapirex::recovery {

using tape::HeaderFields;
using tape::ParseHeader;

// Whether `header` looks like one a machine wrote: 128 bytes, an attribute a machine uses,
// and a name ended by 0x0D within its 17 bytes. A checksum of 1 bits passes misread
// stretches of tape (zeros above all); these do not pass this.
bool PlausibleHeader(std::span<const std::uint8_t> header);

// One program found on the tape: a header and the body that followed it. Either may be
// missing (a tape that starts in the middle, a body lost to a dropout).
struct TapeProgram {
  std::optional<BlockResult> Header;
  std::optional<BlockResult> Body;
  HeaderFields Fields;    // zero without a header
  bool Inverted = false;  // its header (or its body) was read falling edge to falling edge

  // Both blocks present and verified, the header plausible and the body exactly as long as
  // the header says.
  bool Verified() const;
  // What the program rests on: the weaker of its blocks' evidence (Missing for a block not
  // found); Damaged when both blocks verified but do not make a program.
  EvidenceLevel Evidence() const;
  // The tape image: the 128 header bytes (zeros when missing), then the body.
  std::vector<std::uint8_t> Image() const;
  // For a program with an ambiguous block whose copies each pass their checksum: the image
  // as copy 1 and as copy 2 read that block (the other block as read), so that both can be
  // kept beside each other (NAME.copy1.mzt, NAME.copy2.mzt); else nothing.
  std::optional<std::array<std::vector<std::uint8_t>, 2>> CopyImages() const;
  // Offsets into Image() of bytes in doubt, ascending; a missing header counts whole.
  std::vector<std::size_t> DamagedImageOffsets() const;
};

}  // namespace tapirex::recovery
