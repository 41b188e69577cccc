#include "tape/header.h"

namespace tapirex::tape {
namespace {

std::uint16_t LittleEndianWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset + 1 >= bytes.size()) return 0;
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// The machines' character set keeps upper case, digits and punctuation where ASCII has
// them, and scatters the lower-case letters over 0x92 to 0xBD: entry i is the code of the
// letter 'a' + i.
constexpr std::array<std::uint8_t, 26> kLowerCaseCodes = {
    0xA1, 0x9A, 0x9F, 0x9C, 0x92, 0xAA, 0x97, 0x98, 0xA6, 0xAF, 0xA9, 0xB8, 0xB3,
    0xB0, 0xB7, 0x9E, 0xA0, 0x9D, 0xA4, 0x96, 0xA5, 0xAB, 0xA3, 0x9B, 0xBD, 0xA2,
};

}  // namespace

HeaderFields ParseHeader(std::span<const std::uint8_t> header) {
  HeaderFields fields;
  if (header.size() > kAttributeOffset) fields.Attribute = header[kAttributeOffset];
  for (std::size_t i = 0; i < fields.Name.size() && kNameOffset + i < header.size(); ++i)
    fields.Name[i] = header[kNameOffset + i];
  fields.Size = LittleEndianWord(header, kSizeOffset);
  fields.Load = LittleEndianWord(header, kLoadOffset);
  fields.Exec = LittleEndianWord(header, kExecOffset);
  return fields;
}

std::string AttributeTypeName(std::uint8_t attribute) {
  switch (attribute) {
    case 0x01: return "machine code";
    case 0x02: return "BASIC program";
    case 0x03: return "BASIC data";
    case 0x04: return "BASIC random-access data";
    case 0x05: return "BASIC program, run on loading";
    default: return "unknown";
  }
}

char ReadableCharacter(std::uint8_t code) {
  if (code >= 0x20 && code <= 0x5D) return static_cast<char>(code);
  for (std::size_t i = 0; i < kLowerCaseCodes.size(); ++i)
    if (kLowerCaseCodes[i] == code) return static_cast<char>('a' + i);
  return '.';
}

std::string NameText(std::span<const std::uint8_t> name) {
  std::string text;
  for (const std::uint8_t code : name) {
    if (code == kNameTerminator) break;
    text += ReadableCharacter(code);
  }
  return text;
}

}  // namespace tapirex::tape
