#pragma once

#include <cstdint>
#include <span>

#include "contents/view_line.h"

namespace tapirex::contents {

// The body as Z80 instructions from its load address on, one line each:
// "1200  C3 00 12     JP #1200". The line that starts at the execution address is marked
// ("▶ exec"), and the walk is cut so that one does; opcodes the processor does not define
// keep their bytes on the line, and an instruction the body ends inside is shown as
// "DB" bytes.
ViewLines Disassembly(std::span<const std::uint8_t> body, std::uint16_t load, std::uint16_t exec);

}  // namespace tapirex::contents
