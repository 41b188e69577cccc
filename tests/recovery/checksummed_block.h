#pragma once

#include <cstdint>
#include <vector>

#include "recovery/checksum.h"

namespace tapirex::testing {

// `data` followed by its checksum, high byte first, as a block is written on tape.
inline std::vector<std::uint8_t> WithChecksum(std::vector<std::uint8_t> data) {
  const std::uint32_t ones = recovery::CountOnes(data);
  data.push_back(static_cast<std::uint8_t>(ones >> 8));
  data.push_back(static_cast<std::uint8_t>(ones));
  return data;
}

}  // namespace tapirex::testing
