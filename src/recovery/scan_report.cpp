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

std::string FamilyText(TimingFamily family) {
  return family == TimingFamily::Mz2000 ? "MZ-80B/2000" : "MZ-700";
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
         (program.Verified() ? "verified" : "NOT VERIFIED");
}

std::string BlockLine(const std::optional<BlockReport>& report) {
  if (!report) return "not found";
  std::string line = report->Status + " (" + report->Family + ", " + std::to_string(report->Copies) +
                     (report->Copies == 1 ? " copy" : " copies") + ", from " + report->Source + ")";
  if (report->CopiesDiffer > 0)
    line += ", copies differ in " + std::to_string(report->CopiesDiffer) +
            (report->CopiesDiffer == 1 ? " byte" : " bytes");
  if (report->FailurePosition)
    line += ", first failure at sample " + std::to_string(*report->FailurePosition) + " (" +
            *report->FailureSeconds + " s)";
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
