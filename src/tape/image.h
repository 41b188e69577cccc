#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "tape/format.h"
#include "tape/header.h"

namespace tapirex::tape {

// A program as an image file holds it (.mzt, .mzf, .m12): the 128-byte header block, then
// the body block of the length the header gives.
struct TapeImage {
  std::array<std::uint8_t, kHeaderLength> Header{};
  std::vector<std::uint8_t> Body;
  // Bytes the file held after the body the header announces; they are not part of the
  // program and go on no tape.
  std::size_t TrailingLength = 0;

  HeaderFields Fields() const { return ParseHeader(Header); }
  // The image as a file holds it: header, then body.
  std::vector<std::uint8_t> Bytes() const;
};

// Reads an image file's bytes; `name` names the file in the error. Refuses a file shorter
// than its header and one whose header announces more body bytes than follow it.
common::Result<TapeImage> ParseImage(std::span<const std::uint8_t> bytes, const std::string& name);

// More than any image file holds (64 KB of body, or a few programs one after another):
// a file larger than this is no image, and a pipe is read no further.
inline constexpr std::uint64_t kMostImageFileBytes = std::uint64_t{16} << 20;

// Reads the image file at `path`.
common::Result<TapeImage> ReadImageFile(const std::string& path);

// The image file of a header block and a body block: the first 128 bytes of `header`
// (zeros where it is shorter), then `body`.
std::vector<std::uint8_t> BuildImage(std::span<const std::uint8_t> header,
                                     std::span<const std::uint8_t> body);

}  // namespace tapirex::tape
