#pragma once

// What a person is told about a scan, the same in every front end: the texts of a block's
// outcome, its report as plain data (the fields of its JSON), and the lines of the text
// report.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "recovery/block_reader.h"
#include "recovery/scan.h"
#include "recovery/tape_program.h"

namespace tapirex::recovery {

std::string StatusText(const BlockResult& block);  // "verified", "repaired 2 bits", ...
std::string FamilyText(tape::Family family);       // "MZ-700", "MZ-80B/2000"
std::string SourceText(BlockSource source);        // "copy1", "copy2", "merged", "repaired"
std::string PolarityText(bool inverted);           // "normal", "inverted"

// What a block's or program's bytes rest on, for scripts: "copies-agree", "one-copy",
// "repaired", "ambiguous", "damaged", "missing".
std::string EvidenceWord(EvidenceLevel evidence);
// The same for a person, as the status of a block or program: "verified by two copies",
// "verified by one copy's checksum", "verified by a repair", "ambiguous: ...", "damaged",
// "not found".
std::string EvidenceText(EvidenceLevel evidence);
// What that level can and cannot promise, in a sentence or two.
std::string EvidenceMeaning(EvidenceLevel evidence);
// Said of a block whose second copy holds other bytes than the first.
std::string OtherCopyText();  // "copy 2 holds other bytes: another recording?"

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
  EvidenceLevel Evidence = EvidenceLevel::Damaged;
  bool SecondCopyOther = false;  // see BlockResult
  int RepairedBits = 0;
  int Copies = 0;
  std::size_t CopiesDiffer = 0;
  std::string Source;
  std::string Family;
  bool Inverted = false;                      // read falling edge to falling edge
  long long Position = 0;                     // sample where its leader begins
  std::optional<long long> FailurePosition;   // sample of the first byte in doubt
  std::optional<std::string> FailureSeconds;  // the same in seconds, three decimals
  std::vector<ByteRange> Damaged;             // image offsets of the bytes in doubt
  std::size_t DamagedCount = 0;
  std::optional<int> ChecksumOffBy;  // see BlockResult
};

// The report of the program's header (`kind` Header) or body; nothing when that block was
// not found. `rate` turns sample positions into seconds.
std::optional<BlockReport> ReportBlock(const TapeProgram& program, BlockKind kind, int rate);
// The same with the polarity the block was read in, from the scan that found it.
std::optional<BlockReport> ReportBlock(const ScanResult& scan, const TapeProgram& program, BlockKind kind);

// The program's name as text (empty without a header).
std::string ProgramName(const TapeProgram& program);
// `1. "NAME" attribute 01 size 012C load 1200 exec 1200: verified by two copies` for
// program `number`; `NOT VERIFIED` when it does not verify.
std::string ProgramLine(std::size_t number, const TapeProgram& program);
// `verified by two copies (MZ-700, 2 copies, from copy1)` (a verified block's status is
// what it rests on), with the damage of a failed block as ranges, or `not found`.
std::string BlockLine(const std::optional<BlockReport>& report);

}  // namespace tapirex::recovery
