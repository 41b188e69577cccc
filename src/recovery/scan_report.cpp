#include "recovery/scan_report.h"

#include "common/text_format.h"
#include "recovery/file_naming.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// A person needs where the damage lies, not every run of a badly damaged block.
constexpr std::size_t kRangesShown = 8;

std::string RangeText(const ByteRange& range) {
  return range.First == range.Last ? std::to_string(range.First)
                                   : std::to_string(range.First) + "-" + std::to_string(range.Last);
}

}  // namespace

std::string StatusText(const BlockResult& block) {
  switch (block.Status) {
    case BlockStatus::Verified: return "verified";
    case BlockStatus::VerifiedSecondCopy: return "verified from the second copy";
    case BlockStatus::Merged: return "merged";
    case BlockStatus::Repaired: return "repaired " + std::to_string(block.RepairedBits) + " bits";
    case BlockStatus::Failed: return "failed";
  }
  return "failed";
}

std::string FamilyText(tape::Family family) {
  return family == tape::Family::Mz80B ? "MZ-80B/2000" : "MZ-700";
}

std::string PolarityText(bool inverted) { return inverted ? "inverted" : "normal"; }

std::string SourceText(BlockSource source) {
  switch (source) {
    case BlockSource::Copy1: return "copy1";
    case BlockSource::Copy2: return "copy2";
    case BlockSource::Merged: return "merged";
    case BlockSource::Repaired: return "repaired";
  }
  return "copy1";
}

std::string EvidenceWord(EvidenceLevel evidence) {
  switch (evidence) {
    case EvidenceLevel::CopiesAgree: return "copies-agree";
    case EvidenceLevel::OneCopy: return "one-copy";
    case EvidenceLevel::Repaired: return "repaired";
    case EvidenceLevel::Ambiguous: return "ambiguous";
    case EvidenceLevel::Damaged: return "damaged";
    case EvidenceLevel::Missing: return "missing";
  }
  return "damaged";
}

std::string EvidenceText(EvidenceLevel evidence) {
  switch (evidence) {
    case EvidenceLevel::CopiesAgree: return "verified by two copies";
    case EvidenceLevel::OneCopy: return "verified by one copy's checksum";
    case EvidenceLevel::Repaired: return "verified by a repair";
    case EvidenceLevel::Ambiguous: return "ambiguous: readings of other bytes pass the checksum";
    case EvidenceLevel::Damaged: return "damaged";
    case EvidenceLevel::Missing: return "not found";
  }
  return "damaged";
}

std::string EvidenceMeaning(EvidenceLevel evidence) {
  switch (evidence) {
    case EvidenceLevel::CopiesAgree:
      return "Both copies on the tape were read whole and confirm each other: where they differ, no other "
             "choice of their bits passes the checksum. Only the same misreading in both copies could be "
             "wrong.";
    case EvidenceLevel::OneCopy:
      return "Only one copy could be read (or the copies differ where another choice would pass too), so "
             "the bytes rest on the checksum, a count of 1 bits: a misreading that keeps the count, such as "
             "a pulse moved past its neighbour, passes it unseen.";
    case EvidenceLevel::Repaired:
      return "No reading passed the checksum until the least certain bits were flipped: the only such repair "
             "of its size, but a guess the copies do not confirm.";
    case EvidenceLevel::Ambiguous:
      return "Readings with other bytes each pass the checksum (the copies hold other bytes, or bits the "
             "copies dispute can be chosen either way): nothing on the tape says which is the program.";
    case EvidenceLevel::Damaged: return "No reading passed the checksum: the bytes are the best guess.";
    case EvidenceLevel::Missing: return "The block was not found on the tape.";
  }
  return "";
}

std::string OtherCopyText() { return "copy 2 holds other bytes: another recording?"; }

std::vector<ByteRange> RangesOf(const std::vector<std::size_t>& offsets) {
  std::vector<ByteRange> ranges;
  for (const std::size_t offset : offsets) {
    if (!ranges.empty() && ranges.back().Last + 1 == offset)
      ranges.back().Last = offset;
    else
      ranges.push_back({offset, offset});
  }
  return ranges;
}

std::optional<BlockReport> ReportBlock(const TapeProgram& program, BlockKind kind, int rate) {
  const std::optional<BlockResult>& block = kind == BlockKind::Header ? program.Header : program.Body;
  if (!block) return std::nullopt;
  BlockReport report;
  report.Status = StatusText(*block);
  report.Evidence = block->Evidence;
  report.SecondCopyOther = block->SecondCopyOther;
  report.RepairedBits = block->RepairedBits;
  report.Copies = block->Copies;
  report.CopiesDiffer = block->CopiesDiffer;
  report.Source = SourceText(block->Source);
  report.Family = FamilyText(block->Family);
  report.Position = static_cast<long long>(block->StartPosition);
  if (block->FailurePosition) {
    report.FailurePosition = static_cast<long long>(*block->FailurePosition);
    report.FailureSeconds = common::FormatFixed(*block->FailurePosition / rate, 3, '.');
  }
  // The header's bytes lie below 128 in the image, the body's above.
  std::vector<std::size_t> offsets;
  for (const std::size_t offset : program.DamagedImageOffsets())
    if ((offset < static_cast<std::size_t>(kHeaderBytes)) == (kind == BlockKind::Header))
      offsets.push_back(offset);
  report.ChecksumOffBy = block->ChecksumOffBy;
  report.DamagedCount = offsets.size();
  report.Damaged = RangesOf(offsets);
  return report;
}

std::string ProgramName(const TapeProgram& program) {
  return program.Header ? tape::NameText(program.Fields.Name) : "";
}

std::string ProgramLine(std::size_t number, const TapeProgram& program) {
  const HeaderFields& f = program.Fields;
  return std::to_string(number) + ". \"" + ProgramName(program) + "\" attribute " +
         common::HexByte(f.Attribute) + " size " + common::HexText(f.Size) + " load " +
         common::HexText(f.Load) + " exec " + common::HexText(f.Exec) + ": " +
         (program.Verified() ? EvidenceText(program.Evidence()) : "NOT VERIFIED");
}

std::optional<BlockReport> ReportBlock(const ScanResult& scan, const TapeProgram& program, BlockKind kind) {
  std::optional<BlockReport> report = ReportBlock(program, kind, scan.SampleRate);
  const std::optional<BlockResult>& block = kind == BlockKind::Header ? program.Header : program.Body;
  if (report) report->Inverted = BlockInverted(scan, *block);
  return report;
}

std::string BlockLine(const std::optional<BlockReport>& report) {
  if (!report) return "not found";
  const bool confirmed = report->Evidence == EvidenceLevel::CopiesAgree ||
                         report->Evidence == EvidenceLevel::OneCopy ||
                         report->Evidence == EvidenceLevel::Ambiguous;
  std::string line = (confirmed ? EvidenceText(report->Evidence) : report->Status) + " (" + report->Family +
                     ", " + std::to_string(report->Copies) + (report->Copies == 1 ? " copy" : " copies") +
                     ", from " + report->Source + (report->Inverted ? ", inverted" : "") + ")";
  if (report->CopiesDiffer > 0)
    line += ", copies differ in " + std::to_string(report->CopiesDiffer) +
            (report->CopiesDiffer == 1 ? " byte" : " bytes");
  if (report->SecondCopyOther) line += ", " + OtherCopyText();
  if (report->FailurePosition)
    line += ", first failure at sample " + std::to_string(*report->FailurePosition) + " (" +
            *report->FailureSeconds + " s)";
  if (report->ChecksumOffBy)
    line += ", checksum off by " + std::to_string(*report->ChecksumOffBy) +
            ", no weak bit: the whole block is in doubt";
  if (report->Damaged.empty()) return line;
  line += ", " + std::to_string(report->DamagedCount) + (report->DamagedCount == 1 ? " byte" : " bytes") +
          " damaged at ";
  for (std::size_t i = 0; i < report->Damaged.size() && i < kRangesShown; ++i)
    line += (i > 0 ? ", " : "") + RangeText(report->Damaged[i]);
  if (report->Damaged.size() > kRangesShown)
    line += " and " + std::to_string(report->Damaged.size() - kRangesShown) + " more ranges";
  return line;
}

}  // namespace tapirex::recovery
