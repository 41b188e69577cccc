#include "ui/scan_texts.h"

#include <algorithm>
#include <cmath>

#include "common/text_format.h"
#include "recovery/scan_report.h"
#include "tape/header.h"

namespace tapirex::ui {
namespace {

std::string BlockSource(const std::optional<recovery::BlockResult>& block) {
  if (!block) return "none";
  return block->Verified() ? recovery::SourceText(block->Source) : "failed";
}

// Where one block is damaged, or nothing when it is sound.
std::string BlockDamage(const char* which, const std::optional<recovery::BlockResult>& block,
                        int sampleRate) {
  if (!block) return std::string(which) + " not found";
  if (block->Verified()) return {};
  std::string text = which;
  constexpr std::size_t kSpansShown = 3;
  for (std::size_t i = 0; i < block->DamagedSpans.size() && i < kSpansShown; ++i) {
    const recovery::SampleSpan& span = block->DamagedSpans[i];
    text += (i == 0 ? " " : ", ") + TimeText(span.Start, sampleRate) + "-" + TimeText(span.End, sampleRate);
  }
  if (block->DamagedSpans.size() > kSpansShown)
    text += " and " + std::to_string(block->DamagedSpans.size() - kSpansShown) + " more";
  return text;
}

}  // namespace

std::string AttributeText(std::uint8_t attribute) {
  return common::HexByte(attribute) + " " + tape::AttributeTypeName(attribute);
}

std::string ProgramStatusText(const recovery::TapeProgram& program, int sampleRate) {
  if (!program.Verified()) {
    std::string text = "damaged:";
    for (const std::string& part :
         {BlockDamage("header", program.Header, sampleRate), BlockDamage("body", program.Body, sampleRate)})
      if (!part.empty()) text += (text.back() == ':' ? " " : "; ") + part;
    return text;
  }
  int repairedBits = 0;
  for (const auto* block : {&program.Header, &program.Body})
    if (*block && (*block)->Status == recovery::BlockStatus::Repaired) repairedBits += (*block)->RepairedBits;
  if (repairedBits > 0)
    return "repaired " + std::to_string(repairedBits) + (repairedBits == 1 ? " bit" : " bits");
  return "verified";
}

std::string CopySourceText(const recovery::TapeProgram& program) {
  return "header " + BlockSource(program.Header) + ", body " + BlockSource(program.Body);
}

std::string PerBlockText(const recovery::TapeProgram& program,
                         const std::function<std::string(const recovery::BlockResult&)>& fact) {
  if (!program.Header && !program.Body) return {};
  if (!program.Header) return fact(*program.Body);
  const std::string header = fact(*program.Header);
  if (!program.Body) return header;
  const std::string body = fact(*program.Body);
  return header == body ? header : "header " + header + ", body " + body;
}

std::string FamilyOfBlocks(const recovery::TapeProgram& program) {
  return PerBlockText(program,
                      [](const recovery::BlockResult& block) { return recovery::FamilyText(block.Family); });
}

std::string PolarityOfBlocks(const recovery::ScanResult& scan, const recovery::TapeProgram& program) {
  return PerBlockText(program, [&scan](const recovery::BlockResult& block) {
    return recovery::PolarityText(recovery::BlockInverted(scan, block));
  });
}

std::string TimeText(double position, int sampleRate) {
  const double seconds = sampleRate > 0 ? std::max(0.0, position) / sampleRate : 0;
  const auto millis = static_cast<long long>(std::llround(seconds * 1000));
  const std::string rest = common::FormatFixed(static_cast<double>(millis % 60000) / 1000, 3, '.');
  return std::to_string(millis / 60000) + ":" + (rest.size() < 6 ? "0" : "") + rest;
}

}  // namespace tapirex::ui
