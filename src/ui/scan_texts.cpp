#include "ui/scan_texts.h"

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
    text += (i == 0 ? " " : ", ") + SecondsText(span.Start, sampleRate) + "-" +
            SecondsText(span.End, sampleRate) + " s";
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

std::string SecondsText(double position, int sampleRate) {
  return common::FormatFixed(sampleRate > 0 ? position / sampleRate : 0, 3, '.');
}

}  // namespace tapirex::ui
