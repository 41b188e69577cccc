#include "report/image_report.h"

#include <algorithm>
#include <cstdio>

#include "tape/format.h"

namespace tapirex::report {

common::Result<ImageFacts> ImageFactsOf(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (bytes.size() < tape::kHeaderLength)
    return common::Error{path + ": not a tape image: " + std::to_string(bytes.size()) +
                         " bytes, shorter than the 128-byte header"};
  ImageFacts facts{path, {bytes.begin(), bytes.begin() + tape::kHeaderLength}, {}, {}};
  facts.Fields = tape::ParseHeader(facts.Header);
  facts.Body.assign(bytes.begin() + tape::kHeaderLength, bytes.end());
  return facts;
}

std::span<const std::uint8_t> ProgramBytes(const ImageFacts& facts) {
  return std::span(facts.Body).first(std::min<std::size_t>(facts.Fields.Size, facts.Body.size()));
}

std::string Hex(std::span<const std::uint8_t> bytes, const char* separator) {
  std::string text;
  char digits[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    if (i > 0) text += separator;
    text += digits;
  }
  return text;
}

std::string SizeCheck(const ImageFacts& facts) {
  if (facts.Body.size() < facts.Fields.Size) return "short";
  return facts.Body.size() > facts.Fields.Size ? "long" : "ok";
}

Json ImageJson(const ImageFacts& facts, std::size_t dump) {
  const tape::HeaderFields& f = facts.Fields;
  Json object;
  PutPath(object, "file", facts.Path);
  object["attribute"] = f.Attribute;
  object["type"] = tape::AttributeTypeName(f.Attribute);
  object["name"] = tape::NameText(f.Name);
  object["name_bytes"] = Hex(f.Name, "");
  object["size"] = f.Size;
  object["load"] = f.Load;
  object["exec"] = f.Exec;
  object["body_bytes"] = facts.Body.size();
  object["size_check"] = SizeCheck(facts);
  object["dump"] = Hex(std::span(facts.Body).first(std::min(dump, facts.Body.size())), "");
  object["error"] = nullptr;
  return object;
}

Json ImageFailureJson(const std::string& path, const std::string& message) {
  Json object;
  PutPath(object, "file", path);
  for (const char* key : {"attribute", "type", "name", "name_bytes", "size", "load", "exec", "body_bytes",
                          "size_check", "dump"})
    object[key] = nullptr;
  object["error"] = message;
  return object;
}

}  // namespace tapirex::report
