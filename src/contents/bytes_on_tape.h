#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "tape/family.h"

namespace tapirex::contents {

// Where bytes [offset, offset + length) of a block lie on a recording whose first copy's
// frames (checksum included) run from `copyStart` to `copyEnd`, in samples: each byte's
// frame is a long start pulse and a pulse per bit, long for 1, short for 0, so the frames
// are placed by their nominal lengths and stretched to the copy as it lies. Returns the
// start and end (exclusive) sample; a range past the data is cut to it.
std::pair<double, double> BytesOnTape(std::span<const std::uint8_t> data, std::size_t offset,
                                      std::size_t length, double copyStart, double copyEnd,
                                      tape::Family family);

}  // namespace tapirex::contents
