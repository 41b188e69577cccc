#include "contents/disassembly.h"

#include <z80ex/z80ex_dasm.h>

#include <cstdio>
#include <string>

namespace tapirex::contents {
namespace {

constexpr int kLongestInstruction = 4;

struct Memory {
  std::span<const std::uint8_t> Body;
  std::uint16_t Load;
};

Z80EX_BYTE ReadByte(Z80EX_WORD address, void* data) {
  const auto* memory = static_cast<const Memory*>(data);
  const std::size_t offset = static_cast<std::uint16_t>(address - memory->Load);
  return offset < memory->Body.size() ? memory->Body[offset] : 0;
}

// The library counts five bytes for the DD CB / FD CB instructions, which have four, and
// writes a negative index displacement as 32 bits ("(IX+#FFFFFFFE)"); both are put right.
int InstructionLength(std::span<const std::uint8_t> bytes, int reported) {
  if (bytes.size() >= 2 && (bytes[0] == 0xDD || bytes[0] == 0xFD) && bytes[1] == 0xCB) return 4;
  return reported;
}

std::string Mended(std::string text) {
  const std::string wide = "+#FFFFFF";
  for (std::size_t at = text.find(wide); at != std::string::npos; at = text.find(wide, at)) {
    const unsigned low = std::stoul(text.substr(at + wide.size(), 2), nullptr, 16);
    char negative[8];
    std::snprintf(negative, sizeof negative, "-#%02X", 0x100 - low);
    text.replace(at, wide.size() + 2, negative);
  }
  return text;
}

std::string Line(std::uint16_t address, std::span<const std::uint8_t> bytes, const std::string& what,
                 bool exec) {
  char head[8];
  std::snprintf(head, sizeof head, "%04X ", static_cast<unsigned>(address));
  std::string text = head;
  for (std::size_t i = 0; i < static_cast<std::size_t>(kLongestInstruction); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, i < bytes.size() ? " %02X" : "   ", i < bytes.size() ? bytes[i] : 0);
    text += hex;
  }
  text += "  " + what;
  if (exec) text += "  \u25B6 exec";
  return text;
}

std::string DataBytes(std::span<const std::uint8_t> bytes) {
  std::string text = "DB ";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s#%02X", i ? "," : "", bytes[i]);
    text += hex;
  }
  return text;
}

}  // namespace

ViewLines Disassembly(std::span<const std::uint8_t> body, std::uint16_t load, std::uint16_t exec) {
  ViewLines lines;
  Memory memory{body, load};
  const std::size_t execOffset = static_cast<std::uint16_t>(exec - load);
  std::size_t at = 0;
  while (at < body.size()) {
    const auto address = static_cast<std::uint16_t>(load + at);
    char text[64];
    int states = 0, branchStates = 0;
    const int reported = z80ex_dasm(text, sizeof text, 0, &states, &branchStates, ReadByte, address, &memory);
    std::size_t length = static_cast<std::size_t>(
        InstructionLength(body.subspan(at, std::min<std::size_t>(2, body.size() - at)), reported));
    // An instruction that would run past the body or over the execution address is shown
    // as the bytes before either, so that the walk meets the entry point on a boundary.
    std::size_t room = body.size() - at;
    if (execOffset > at && execOffset < body.size()) room = std::min(room, execOffset - at);
    const std::span<const std::uint8_t> bytes = body.subspan(at, std::min(length, room));
    const bool whole = length <= room;
    lines.push_back(
        {at, bytes.size(), Line(address, bytes, whole ? Mended(text) : DataBytes(bytes), at == execOffset)});
    at += bytes.size();
  }
  if (execOffset >= body.size()) {
    char note[64];
    std::snprintf(note, sizeof note, "[exec %04X lies outside the body]", static_cast<unsigned>(exec));
    lines.push_back({body.size(), 0, note});
  }
  return lines;
}

}  // namespace tapirex::contents
