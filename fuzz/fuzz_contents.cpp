// Every view of an image's contents over any body: no view may read outside the body, every
// line must show bytes inside it, and the text must stay in proportion to the body.
//
// Input layout: the attribute, the load and exec addresses (little-endian), then the body.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "contents/views.h"

namespace {

using namespace tapirex;

// A byte of body never makes more than this much text: a placeholder such as "⟨RIGHT⟩",
// a keyword such as "CHARACTER$(", a disassembly or dump line over its bytes.
constexpr std::size_t kTextPerByte = 64;

void Check(const contents::ViewLines& lines, std::size_t bodySize) {
  std::size_t text = 0;
  for (const contents::ViewLine& line : lines) {
    if (line.Offset > bodySize || line.Length > bodySize - line.Offset) std::abort();
    text += line.Text.size();
  }
  if (lines.size() > bodySize + 2 || text > kTextPerByte * (bodySize + 4)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5 || size - 5 > tape::kMaxBodyLength) return 0;
  tape::HeaderFields fields;
  fields.Attribute = data[0];
  fields.Load = static_cast<std::uint16_t>(data[1] | data[2] << 8);
  fields.Exec = static_cast<std::uint16_t>(data[3] | data[4] << 8);
  // A copy of exactly the body's length, so that a read past it is caught.
  const std::vector<std::uint8_t> body(data + 5, data + size);
  fields.Size = static_cast<std::uint16_t>(body.size());
  for (const contents::Basic basic :
       {contents::Basic::Sp5025, contents::Basic::Sa5510, contents::Basic::Mz1z013b})
    Check(contents::BasicListing(body, basic), body.size());
  Check(contents::Disassembly(body, fields.Load, fields.Exec), body.size());
  Check(contents::TextView(body), body.size());
  Check(contents::DumpView(body, fields.Load), body.size());
  Check(contents::ListView(fields, body).Lines, body.size());
  return 0;
}
