#pragma once

// What a person is told about a scan, the same in every front end: the texts of a block's
// outcome, its report as plain data (the fields of its JSON), and the lines of the text
// report.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "recovery/block_reader.h"
#include "recovery/tape_program.h"

namespace tapirex::recovery {

std::string StatusText(const BlockResult& block);  // "verified", "repaired 2 bits", ...
std::string FamilyText(TimingFamily family);       // "MZ-700", "MZ-80B/2000"
std::string SourceText(BlockSource source);        // "copy1", "copy2", "merged", "repaired"
std::string PolarityText(bool inverted);           // "normal", "inverted"

// Offsets `First` to `Last`, both included.
struct ByteRange {
  std::size_t First = 0;
  std::size_t Last = 0;
  bool operator==(const ByteRange&) const = default;
};

// Ascending offsets as the runs they make.
std::vector<ByteRange> RangesOf(const std::vector<std::size_t>& offsets);

// One block of a program as reported: every field of its JSON.
struct BlockReport {
  std::string Status;
  int RepairedBits = 0;
  int Copies = 0;
  std::size_t CopiesDiffer = 0;
  std::string Source;
  std::string Family;
  long long Position = 0;                     // sample where its leader begins
  std::optional<long long> FailurePosition;   // sample of the first byte in doubt
  std::optional<std::string> FailureSeconds;  // the same in seconds, three decimals
  std::vector<ByteRange> Damaged;             // image offsets of the bytes in doubt
  std::size_t DamagedCount = 0;
};

// The report of the program's header (`kind` Header) or body; nothing when that block was
// not found. `rate` turns sample positions into seconds.
std::optional<BlockReport> ReportBlock(const TapeProgram& program, BlockKind kind, int rate);

// The program's name as text (empty without a header).
std::string ProgramName(const TapeProgram& program);
// `1. "NAME" attribute 01 size 012C load 1200 exec 1200: verified` for program `number`.
std::string ProgramLine(std::size_t number, const TapeProgram& program);
// `verified (MZ-700, 2 copies, from copy1)`, with the damage of a failed block as ranges,
// or `not found`.
std::string BlockLine(const std::optional<BlockReport>& report);

}  // namespace tapirex::recovery
