#pragma once

#include <cstddef>
#include <cstdint>

namespace tapirex::tape {

// The Sharp MZ tape format: what a block carries and how its header is laid out. Every
// engine that reads or writes tapes takes these facts from here.

// A program is a header block of 128 bytes and a body block of up to 65535 bytes; an image
// file (.mzt, .mzf, .m12) is the header block followed by the body.
inline constexpr std::size_t kHeaderLength = 128;
inline constexpr std::size_t kMaxBodyLength = 65535;

// Header layout: offsets into the 128 bytes; words are little-endian.
inline constexpr std::size_t kAttributeOffset = 0;
inline constexpr std::size_t kNameOffset = 1;
inline constexpr std::size_t kNameLength = 17;  // ended by 0x0D when shorter
inline constexpr std::size_t kSizeOffset = 18;
inline constexpr std::size_t kLoadOffset = 20;
inline constexpr std::size_t kExecOffset = 22;
inline constexpr std::size_t kCommentOffset = 24;
inline constexpr std::uint8_t kNameTerminator = 0x0D;

// Each byte is framed as a long start pulse, then its 8 bits, most significant first: a
// long pulse is a 1, a short one a 0. A block ends with its checksum: the count of 1 bits
// of its bytes, modulo 65536, as two bytes, high byte first.
inline constexpr int kBitsPerByte = 8;
inline constexpr int kPulsesPerFrame = 1 + kBitsPerByte;
inline constexpr std::size_t kChecksumLength = 2;

}  // namespace tapirex::tape
