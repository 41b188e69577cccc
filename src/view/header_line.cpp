#include "view/header_line.h"

#include <cstdio>

#include "tape/header.h"

namespace tapirex::view {

std::string HeaderLine(std::span<const std::uint8_t> block, bool verified) {
  if (block.size() < tape::kHeaderLength) return {};
  const tape::HeaderFields header = tape::ParseHeader(block);
  char fields[96];
  std::snprintf(fields, sizeof fields, "attribute %02X %s, size %04X, load %04X, exec %04X, ",
                header.Attribute, tape::AttributeTypeName(header.Attribute).c_str(), header.Size, header.Load,
                header.Exec);
  return "\"" + tape::NameText(header.Name) + "\", " + fields + (verified ? "verified" : "not verified");
}

}  // namespace tapirex::view
