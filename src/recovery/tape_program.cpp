#include "recovery/tape_program.h"

#include <algorithm>

#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"
#include "tape/image.h"

namespace tapirex::recovery {

bool PlausibleHeader(std::span<const std::uint8_t> header) {
  if (header.size() != kHeaderBytes) return false;
  const std::uint8_t attribute = header[tape::kAttributeOffset];
  if (attribute < Rules().Verdict.LowestAttribute || attribute > Rules().Verdict.HighestAttribute)
    return false;
  const auto name = header.subspan(tape::kNameOffset, tape::kNameLength);
  return std::find(name.begin(), name.end(), kNameTerminator) != name.end();
}

bool TapeProgram::Verified() const {
  return Header && Header->Verified() && PlausibleHeader(Header->Data) && Body && Body->Verified() &&
         Body->Data.size() == Fields.Size;
}

EvidenceLevel TapeProgram::Evidence() const {
  const auto of = [](const std::optional<BlockResult>& block) {
    return block ? block->Evidence : EvidenceLevel::Missing;
  };
  const EvidenceLevel weaker = std::max(of(Header), of(Body));
  if (!Verified() && weaker < EvidenceLevel::Ambiguous) return EvidenceLevel::Damaged;
  return weaker;
}

std::vector<std::uint8_t> TapeProgram::Image() const {
  return tape::BuildImage(
      Header ? std::span<const std::uint8_t>(Header->Data) : std::span<const std::uint8_t>(),
      Body ? std::span<const std::uint8_t>(Body->Data) : std::span<const std::uint8_t>());
}

std::optional<std::array<std::vector<std::uint8_t>, 2>> TapeProgram::CopyImages() const {
  bool ambiguous = false;
  std::array<std::vector<std::uint8_t>, 2> images;
  for (std::size_t c = 0; c < 2; ++c) {
    std::array<std::span<const std::uint8_t>, 2> parts;
    for (std::size_t b = 0; b < 2; ++b) {
      const std::optional<BlockResult>& block = b == 0 ? Header : Body;
      if (!block) continue;
      if (block->Evidence != EvidenceLevel::Ambiguous) {
        parts[b] = block->Data;
        continue;
      }
      if (!block->CopyData[c]) return std::nullopt;
      ambiguous = true;
      parts[b] = *block->CopyData[c];
    }
    images[c] = tape::BuildImage(parts[0], parts[1]);
  }
  if (!ambiguous) return std::nullopt;
  return images;
}

std::vector<std::size_t> TapeProgram::DamagedImageOffsets() const {
  std::vector<std::size_t> offsets;
  if (!Header) {
    for (std::size_t i = 0; i < kHeaderBytes; ++i) offsets.push_back(i);
  } else if (!Header->Verified()) {
    for (const std::size_t offset : Header->DamagedOffsets)
      if (offset < kHeaderBytes) offsets.push_back(offset);
  }
  if (Body && !Body->Verified())
    for (const std::size_t offset : Body->DamagedOffsets)
      if (offset < Body->Data.size()) offsets.push_back(kHeaderBytes + offset);
  return offsets;
}

}  // namespace tapirex::recovery
