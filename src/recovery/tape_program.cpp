#include "recovery/tape_program.h"

#include <algorithm>

#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

std::uint16_t LittleEndianWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset + 1 >= bytes.size()) return 0;
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace

HeaderFields ParseHeader(std::span<const std::uint8_t> header) {
  HeaderFields fields;
  if (header.size() > kAttributeOffset) fields.Attribute = header[kAttributeOffset];
  for (std::size_t i = 0; i < fields.Name.size() && kNameOffset + i < header.size(); ++i)
    fields.Name[i] = header[kNameOffset + i];
  fields.Size = LittleEndianWord(header, kSizeOffset);
  fields.Load = LittleEndianWord(header, kLoadOffset);
  fields.Exec = LittleEndianWord(header, kExecOffset);
  return fields;
}

bool PlausibleHeader(std::span<const std::uint8_t> header) {
  if (header.size() != kHeaderBytes) return false;
  const std::uint8_t attribute = header[kAttributeOffset];
  if (attribute < kLowestAttribute || attribute > kHighestAttribute) return false;
  const auto name = header.subspan(kNameOffset, kNameLength);
  return std::find(name.begin(), name.end(), kNameTerminator) != name.end();
}

bool TapeProgram::Verified() const {
  return Header && Header->Verified() && PlausibleHeader(Header->Data) && Body && Body->Verified() &&
         Body->Data.size() == Fields.Size;
}

std::vector<std::uint8_t> TapeProgram::Image() const {
  const std::size_t bodyLength = Body ? Body->Data.size() : 0;
  std::vector<std::uint8_t> image(kHeaderBytes + bodyLength, 0);
  if (Header)
    std::copy_n(Header->Data.begin(), std::min<std::size_t>(kHeaderBytes, Header->Data.size()),
                image.begin());
  if (Body) std::copy_n(Body->Data.begin(), bodyLength, image.begin() + kHeaderBytes);
  return image;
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
