#include "contents/views.h"

#include <cstdio>

#include "contents/sharp_text.h"

namespace tapirex::contents {
namespace {

constexpr std::size_t kTextLineBytes = 64;
constexpr std::size_t kDumpLineBytes = 16;
constexpr std::uint8_t kCarriageReturn = 0x0D;

}  // namespace

std::string_view ViewKindName(ViewKind kind) {
  switch (kind) {
    case ViewKind::Listing: return "listing";
    case ViewKind::Disassembly: return "disassembly";
    case ViewKind::Text: return "text";
    case ViewKind::Dump: return "dump";
  }
  return "dump";
}

ViewLines TextView(std::span<const std::uint8_t> body) {
  ViewLines lines;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = start;
    while (end < body.size() && end - start < kTextLineBytes && body[end] != kCarriageReturn) ++end;
    const std::span<const std::uint8_t> shown = body.subspan(start, end - start);
    if (end < body.size() && body[end] == kCarriageReturn) ++end;
    lines.push_back({start, end - start, SharpText(shown)});
    start = end;
  }
  return lines;
}

ViewLines DumpView(std::span<const std::uint8_t> body, std::uint16_t load) {
  ViewLines lines;
  lines.reserve(body.size() / kDumpLineBytes + 1);
  for (std::size_t start = 0; start < body.size(); start += kDumpLineBytes) {
    const std::span<const std::uint8_t> bytes =
        body.subspan(start, std::min(kDumpLineBytes, body.size() - start));
    char head[32];
    std::snprintf(head, sizeof head, "%04X  %04zX ", static_cast<unsigned>((load + start) & 0xFFFF), start);
    std::string text = head;
    for (std::size_t i = 0; i < kDumpLineBytes; ++i) {
      char hex[4];
      if (i < bytes.size())
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
      else
        std::snprintf(hex, sizeof hex, "   ");
      text += hex;
    }
    text += "  ";
    for (const std::uint8_t b : bytes) text += DumpCharacter(b);
    lines.push_back({start, bytes.size(), std::move(text)});
  }
  return lines;
}

ContentsView MakeView(ViewKind kind, const tape::HeaderFields& fields, std::span<const std::uint8_t> body,
                      std::optional<Basic> basic) {
  ContentsView view;
  view.Kind = kind;
  switch (kind) {
    case ViewKind::Listing:
      view.Dialect = basic ? basic : ChooseBasic(fields.Attribute, body);
      if (!view.Dialect) view.Dialect = Basic::Mz1z013b;
      view.Lines = BasicListing(body, *view.Dialect);
      break;
    case ViewKind::Disassembly: view.Lines = Disassembly(body, fields.Load, fields.Exec); break;
    case ViewKind::Text: view.Lines = TextView(body); break;
    case ViewKind::Dump: view.Lines = DumpView(body, fields.Load); break;
  }
  return view;
}

ContentsView ListView(const tape::HeaderFields& fields, std::span<const std::uint8_t> body,
                      std::optional<Basic> basic) {
  if (basic || ChooseBasic(fields.Attribute, body)) return MakeView(ViewKind::Listing, fields, body, basic);
  if (fields.Attribute == 0x01) return MakeView(ViewKind::Disassembly, fields, body);
  return MakeView(ViewKind::Text, fields, body);
}

bool ShowsDamage(const ViewLine& line, std::span<const std::pair<std::size_t, std::size_t>> damaged) {
  if (line.Length == 0) return false;
  const std::size_t last = line.Offset + line.Length - 1;
  for (const auto& [first, end] : damaged)
    if (first <= last && end >= line.Offset) return true;
  return false;
}

}  // namespace tapirex::contents
