// The fields of a header block are read here and nowhere else in the windows, so that a
// shared reader of tape formats can take this place.

#include "view/header_line.h"

#include <cstdio>

namespace tapirex::view {
namespace {

constexpr std::size_t kHeaderLength = 128;
constexpr std::size_t kNameOffset = 1;
constexpr std::size_t kNameLength = 17;
constexpr std::uint8_t kNameEnd = 0x0D;
constexpr std::size_t kSizeOffset = 0x12;
constexpr std::size_t kLoadOffset = 0x14;
constexpr std::size_t kExecOffset = 0x16;

std::uint16_t Word(std::span<const std::uint8_t> block, std::size_t offset) {
  return static_cast<std::uint16_t>(block[offset] | block[offset + 1] << 8);
}

const char* TypeName(std::uint8_t attribute) {
  switch (attribute) {
    case 0x01: return "machine code";
    case 0x02: return "BASIC program";
    case 0x03: return "BASIC data";
    default: return "unknown type";
  }
}

std::string NameText(std::span<const std::uint8_t> block) {
  std::string name;
  for (std::size_t i = kNameOffset; i < kNameOffset + kNameLength && block[i] != kNameEnd; ++i)
    name += block[i] >= 0x20 && block[i] < 0x7F ? static_cast<char>(block[i]) : '.';
  return name;
}

}  // namespace

std::string HeaderLine(std::span<const std::uint8_t> block, bool verified) {
  if (block.size() < kHeaderLength) return {};
  char fields[96];
  std::snprintf(fields, sizeof fields, "attribute %02X %s, size %04X, load %04X, exec %04X, ", block[0],
                TypeName(block[0]), Word(block, kSizeOffset), Word(block, kLoadOffset),
                Word(block, kExecOffset));
  return "\"" + NameText(block) + "\", " + fields + (verified ? "verified" : "not verified");
}

}  // namespace tapirex::view
