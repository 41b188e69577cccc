#include "intake/riff_chunks.h"

#include <array>
#include <cstring>

namespace tapirex::intake {
namespace {

constexpr std::uint64_t kFirstChunk = 12;  // after "RIFF", the RIFF size and "WAVE"
constexpr std::uint64_t kChunkHeaderLength = 8;
constexpr std::uint64_t kLargestLength = 0xFFFFFFFF;
// Real files have a handful of chunks before their data, some writers pad with a few
// thousand; a million means a crafted file, and walking it would take long.
constexpr int kMaxHeaderChunks = 1 << 20;

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

}  // namespace

RiffLayout ReadRiffLayout(ByteSource& source) {
  RiffLayout layout;
  const std::uint64_t size = source.Size();
  std::uint64_t offset = kFirstChunk;
  for (int chunk = 0; chunk < kMaxHeaderChunks; ++chunk) {
    std::array<std::uint8_t, kChunkHeaderLength> header{};
    if (offset + kChunkHeaderLength > size) {
      layout.HeaderChunksFit = true;  // no data chunk: libsndfile says so
      return layout;
    }
    if (source.Read(offset, header) != static_cast<std::int64_t>(header.size())) return layout;
    const std::uint32_t length = LittleEndian32(header.data() + 4);
    if (std::memcmp(header.data(), "data", 4) == 0) {
      layout.HeaderChunksFit = true;
      layout.HasData = true;
      layout.DataOffset = offset + kChunkHeaderLength;
      layout.DeclaredDataLength = length;
      return layout;
    }
    if (std::memcmp(header.data(), "fmt ", 4) == 0) {
      layout.HasFmt = true;
      layout.FmtOffset = offset;
      layout.FmtLength = length;
    }
    const std::uint64_t end = offset + kChunkHeaderLength + length;
    if (end > size) return layout;
    offset = end + (length & 1);  // chunks are padded to an even length
  }
  return layout;
}

bool DataLengthWrapped(const RiffLayout& layout, std::uint64_t fileSize) {
  if (!layout.HasData || !layout.HasFmt || fileSize < layout.DataOffset) return false;
  const std::uint64_t actual = fileSize - layout.DataOffset;
  if (actual <= kLargestLength) return false;
  return (actual & kLargestLength) == layout.DeclaredDataLength ||
         layout.DeclaredDataLength == kLargestLength;
}

}  // namespace tapirex::intake
