#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "tape/format.h"

namespace tapirex::tape {

// The fields of a 128-byte header block.
struct HeaderFields {
  std::uint8_t Attribute = 0;
  std::array<std::uint8_t, kNameLength> Name{};  // in the machine's character set
  std::uint16_t Size = 0;                        // body length in bytes
  std::uint16_t Load = 0;
  std::uint16_t Exec = 0;
};

// Reads the fields of `header`; shorter input leaves the missing fields 0.
HeaderFields ParseHeader(std::span<const std::uint8_t> header);

// What the attribute byte says the program is ("machine code", "BASIC program", ...), or
// "unknown" for a value no machine gives.
std::string AttributeTypeName(std::uint8_t attribute);

// The name up to its terminator as readable text: letters, digits and punctuation as they
// are, the machine's lower-case letters as lower case, anything else as '.'.
std::string NameText(std::span<const std::uint8_t> name);

// The character that `code` shows on the machine, or '.' when it has no readable form.
char ReadableCharacter(std::uint8_t code);

}  // namespace tapirex::tape
