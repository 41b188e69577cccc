#pragma once

// How a scanned program reads in the programs panel. The report texts of the scan live
// here alone, so that one place changes when the recovery library offers its own.

#include <cstdint>
#include <string>

#include "recovery/tape_program.h"

namespace tapirex::ui {

// The header's name as text; empty without a header.
std::string ProgramNameText(const recovery::TapeProgram& program);

// "01 machine code", "02 BASIC program", ... or the bare two hex digits for others.
std::string AttributeText(std::uint8_t attribute);

std::string FamilyText(recovery::TimingFamily family);

// "verified", "repaired 2 bits", or "damaged" with where: "damaged: body 17.706-17.902 s".
std::string ProgramStatusText(const recovery::TapeProgram& program, int sampleRate);

// Which copy each block came from: "header 1st, body 2nd"; "merged" for both copies
// combined, "repaired" for bits flipped, "none" for a block not found or not read.
std::string CopySourceText(const recovery::TapeProgram& program);

// Seconds with three decimals from a sample position.
std::string SecondsText(double position, int sampleRate);

}  // namespace tapirex::ui
