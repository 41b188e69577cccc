#pragma once

// How a scanned program reads in the programs panel: the recovery library's report texts,
// put together for one row.

#include <cstdint>
#include <functional>
#include <string>

#include "recovery/scan.h"
#include "recovery/tape_program.h"

namespace tapirex::ui {

// The attribute in hex with its type name: "01 machine code", "02 BASIC program", ...
std::string AttributeText(std::uint8_t attribute);

// "verified", "repaired 2 bits", or "damaged" with where: "damaged: body 17.706-17.902 s".
std::string ProgramStatusText(const recovery::TapeProgram& program, int sampleRate);

// Which reading gave each block: "header copy1, body copy2"; "failed" for a block that did
// not verify, "none" for one not found.
std::string CopySourceText(const recovery::TapeProgram& program);

// One fact of both blocks as one text: the fact alone when the blocks found agree on it,
// else "header ..., body ...".
std::string PerBlockText(const recovery::TapeProgram& program,
                         const std::function<std::string(const recovery::BlockResult&)>& fact);

// The timing family of each block: "MZ-700", or "header MZ-700, body MZ-80B/2000".
std::string FamilyOfBlocks(const recovery::TapeProgram& program);
// The polarity each block was read in: "normal", "inverted", or one for each.
std::string PolarityOfBlocks(const recovery::ScanResult& scan, const recovery::TapeProgram& program);

// A sample position as minutes and seconds with three decimals: "1:05.250".
std::string TimeText(double position, int sampleRate);

}  // namespace tapirex::ui
