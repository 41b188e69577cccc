/*
 * Puts a newly built header in front of sample bytes that stay where they are in another source.
 * Rf64View copies the fmt chunk, writes the RF64, ds64 and data headers around it, and hands these
 * bytes to a SplicedSource. Reads of that object are answered from the header first and from the
 * source after it. The source is held by reference, so it must outlive the returned view.
 */
#include "intake/rf64_view.h"

#include <algorithm>
#include <cstring>

namespace tapirex::intake {
namespace {

// fmt chunks are 16 to 40 bytes; anything far larger is not a format description.
constexpr std::uint32_t kMaxFmtLength = 1 << 16;
constexpr std::uint32_t kUnknownLength = 0xFFFFFFFF;  // "see the ds64 chunk"

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Put64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

// Limiting the offset to the end of `rest` keeps the subtraction in Size() from wrapping below
// zero.
SplicedSource::SplicedSource(std::vector<std::uint8_t> head, ByteSource& rest, std::uint64_t restOffset)
    : head_(std::move(head)), rest_(rest), restOffset_(std::min(restOffset, rest.Size())) {}

std::uint64_t SplicedSource::Size() const { return head_.size() + (rest_.Size() - restOffset_); }

std::int64_t SplicedSource::Read(std::uint64_t offset, std::span<std::uint8_t> destination) {
  std::size_t done = 0;
  if (offset < head_.size()) {
    done = std::min<std::uint64_t>(destination.size(), head_.size() - offset);
    std::memcpy(destination.data(), head_.data() + offset, done);
  }
  if (done == destination.size()) return static_cast<std::int64_t>(done);
  // Reading 50 bytes at offset 80 with a 100-byte head takes 20 from the head; 80 + 20 - 100
  // leaves 0, so the other 30 start exactly at restOffset_.
  const std::uint64_t restAt = offset + done - head_.size() + restOffset_;
  const std::int64_t got = rest_.Read(restAt, destination.subspan(done));
  if (got < 0) return got;
  return static_cast<std::int64_t>(done) + got;
}

common::Result<std::unique_ptr<ByteSource>> Rf64View(ByteSource& source, const RiffLayout& layout,
                                                     const std::string& name) {
  const std::uint32_t fmtLength = layout.FmtLength;
  if (fmtLength > kMaxFmtLength) return common::Error{"Cannot load " + name + ": its fmt chunk is too large"};
  // The 8 bytes are the chunk's own header, copied along with its body. An odd body gets a zero
  // pad byte to keep the next chunk at an even offset: 17 bytes give 8 + 17 + 1 = 26.
  std::vector<std::uint8_t> fmt(8 + fmtLength + (fmtLength & 1), 0);
  const std::int64_t got = source.Read(layout.FmtOffset, std::span(fmt.data(), 8 + fmtLength));
  if (got < 0) return common::Error{"Cannot read " + name + ": " + source.ErrorText()};
  if (got != 8 + static_cast<std::int64_t>(fmtLength))
    return common::Error{"Cannot read " + name + ": the file changed while it was being read"};

  // Needs DataOffset to lie within the source, or this unsigned subtraction wraps;
  // DataLengthWrapped returns true only when it does.
  const std::uint64_t dataLength = source.Size() - layout.DataOffset;
  constexpr std::uint32_t kDs64Length = 28;
  std::vector<std::uint8_t> head;
  PutTag(head, "RF64");
  Put32(head, kUnknownLength);
  PutTag(head, "WAVE");
  PutTag(head, "ds64");
  Put32(head, kDs64Length);
  // A 16-byte fmt body gives 12 + 8 + 28 + 24 + 8 = 80. The RIFF size leaves out the first 8 bytes
  // of the file, hence the - 8 below.
  const std::uint64_t headLength = 12 + 8 + kDs64Length + fmt.size() + 8;
  Put64(head, headLength + dataLength - 8);  // RIFF size
  Put64(head, dataLength);
  Put64(head, 0);  // sample count: only for compressed formats, which libsndfile derives
  Put32(head, 0);  // no table
  head.insert(head.end(), fmt.begin(), fmt.end());
  PutTag(head, "data");
  Put32(head, kUnknownLength);
  return std::unique_ptr<ByteSource>(new SplicedSource(std::move(head), source, layout.DataOffset));
}

}  // namespace tapirex::intake
