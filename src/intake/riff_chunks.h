#pragma once

#include <cstdint>

#include "intake/byte_source.h"

namespace tapirex::intake {

// Where the chunks of a RIFF/WAVE file that matter to the intake lie.
struct RiffLayout {
  // Every chunk before the data chunk lies wholly inside the file. libsndfile can spend
  // minutes parsing a header chunk that claims to run far past the end (an INFO chunk of
  // 4 GB in a 300-byte file), so files without it are not handed to libsndfile. The data
  // chunk itself may run past the end: that is an ordinary truncated recording.
  bool HeaderChunksFit = false;
  bool HasFmt = false;
  std::uint64_t FmtOffset = 0;  // of the chunk's 8-byte header
  std::uint32_t FmtLength = 0;  // of its body
  bool HasData = false;
  std::uint64_t DataOffset = 0;  // of the first sample byte
  std::uint32_t DeclaredDataLength = 0;
};

// Walks the chunks of a file that starts "RIFF....WAVE" up to its data chunk.
RiffLayout ReadRiffLayout(ByteSource& source);

// True when the data chunk is the last chunk and holds more than its 32-bit length field
// can say: the field has wrapped past 4 GB (or was left at its largest value), and the
// samples run to the end of the file.
bool DataLengthWrapped(const RiffLayout& layout, std::uint64_t fileSize);

}  // namespace tapirex::intake
