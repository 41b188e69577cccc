#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tapirex::view {

// What a person checks first after reading a header block: the program's name as text, the
// attribute with its type, the body's size and its load and exec addresses in hex, and
// whether the block verified. Empty for a block shorter than a header.
std::string HeaderLine(std::span<const std::uint8_t> block, bool verified);

}  // namespace tapirex::view
