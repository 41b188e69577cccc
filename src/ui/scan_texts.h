#pragma once

// How a scanned program reads in the programs panel: the recovery library's report texts,
// put together for one row.

#include <cstdint>
#include <string>

#include "recovery/tape_program.h"

namespace tapirex::ui {

// The attribute in hex with its type name: "01 machine code", "02 BASIC program", ...
std::string AttributeText(std::uint8_t attribute);

// "verified", "repaired 2 bits", or "damaged" with where: "damaged: body 17.706-17.902 s".
std::string ProgramStatusText(const recovery::TapeProgram& program, int sampleRate);

// Which reading gave each block: "header copy1, body copy2"; "failed" for a block that did
// not verify, "none" for one not found.
std::string CopySourceText(const recovery::TapeProgram& program);

// Seconds with three decimals from a sample position.
std::string SecondsText(double position, int sampleRate);

}  // namespace tapirex::ui
