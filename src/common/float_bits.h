#pragma once

// A float's bits and back. The browser build's standard library has no std::bit_cast; a
// copy of four bytes compiles to the same move.

#include <cstdint>
#include <cstring>

namespace tapirex {

inline std::uint32_t BitsOf(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline float FloatOfBits(std::uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace tapirex
