#pragma once

// What a tape image holds, as `tapirex-cli info` and the web page report it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "report/json_text.h"
#include "tape/header.h"

namespace tapirex::report {

struct ImageFacts {
  std::string Path;
  std::vector<std::uint8_t> Header;
  tape::HeaderFields Fields;
  std::vector<std::uint8_t> Body;  // every byte after the header
};

// The image's bytes split into header and whatever follows it; unlike an encode, a body
// shorter than the header says is shown, not refused. Refuses bytes shorter than a header.
common::Result<ImageFacts> ImageFactsOf(const std::string& path, std::span<const std::uint8_t> bytes);

// The program's own bytes: the body, without what the file holds after the header's size.
std::span<const std::uint8_t> ProgramBytes(const ImageFacts& facts);

// The bytes as hex digits, upper case, `separator` between bytes.
std::string Hex(std::span<const std::uint8_t> bytes, const char* separator);

// "ok", "short" or "long": the body against the header's size.
std::string SizeCheck(const ImageFacts& facts);

// The JSON of one image, with a dump of the body's first `dump` bytes.
Json ImageJson(const ImageFacts& facts, std::size_t dump);
// An image that could not be read keeps its place, with every field null but its error.
Json ImageFailureJson(const std::string& path, const std::string& message);

}  // namespace tapirex::report
