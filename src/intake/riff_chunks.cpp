#include "intake/riff_chunks.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tapirex::intake {
namespace {

constexpr std::uint64_t kFirstChunk = 12;  // after "RIFF", the RIFF size and "WAVE"
constexpr std::uint64_t kChunkHeaderLength = 8;
// Real files have a handful of chunks before their data; thousands mean a crafted file.
constexpr int kMaxHeaderChunks = 1024;

}  // namespace

bool HeaderChunksFitInFile(ByteSource& source) {
  const std::uint64_t size = source.Size();
  std::uint64_t offset = kFirstChunk;
  for (int chunk = 0; chunk < kMaxHeaderChunks; ++chunk) {
    std::array<std::uint8_t, kChunkHeaderLength> header{};
    if (offset + kChunkHeaderLength > size) return true;  // no data chunk: libsndfile says so
    if (source.Read(offset, header) != static_cast<std::int64_t>(header.size())) return false;
    if (std::memcmp(header.data(), "data", 4) == 0) return true;
    std::uint32_t length;
    std::memcpy(&length, header.data() + 4, sizeof length);  // little-endian, as RIFF is
    const std::uint64_t end = offset + kChunkHeaderLength + length;
    if (end > size) return false;
    offset = end + (length & 1);  // chunks are padded to an even length
  }
  return false;
}

}  // namespace tapirex::intake
