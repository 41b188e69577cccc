#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contents/basic_listing.h"
#include "contents/basic_tokens.h"
#include "contents/disassembly.h"
#include "contents/view_line.h"
#include "tape/header.h"

namespace tapirex::contents {

enum class ViewKind { Listing, Disassembly, Text, Dump };

// "listing", "disassembly", "text", "dump".
std::string_view ViewKindName(ViewKind kind);

// The body as the machine's text: a line for each carriage return (0x0D, kept in the line's
// bytes), long runs cut every 64 bytes, every code shown (see SharpCharacter).
ViewLines TextView(std::span<const std::uint8_t> body);

// The body as hex and characters, 16 bytes a line: "1200  0000  C3 00 12 ...  ...", the
// load address of the line's first byte, then its offset in the body.
ViewLines DumpView(std::span<const std::uint8_t> body, std::uint16_t load);

// A view of a program and what it was made as.
struct ContentsView {
  ViewKind Kind = ViewKind::Dump;
  std::optional<Basic> Dialect;  // the BASIC a listing was read as
  ViewLines Lines;
};

// What a program holds, as the kind of view that suits it: the listing of a BASIC program
// (in `basic` when given, else the BASIC its header suggests), the disassembly of machine
// code, the text of anything else.
ContentsView ListView(const tape::HeaderFields& fields, std::span<const std::uint8_t> body,
                      std::optional<Basic> basic = std::nullopt);

// The view of the given kind.
ContentsView MakeView(ViewKind kind, const tape::HeaderFields& fields, std::span<const std::uint8_t> body,
                      std::optional<Basic> basic = std::nullopt);

// Whether `line` shows a byte of the body that one of `damaged` covers; the ranges are
// [first, last] body offsets, both included.
bool ShowsDamage(const ViewLine& line, std::span<const std::pair<std::size_t, std::size_t>> damaged);

}  // namespace tapirex::contents
