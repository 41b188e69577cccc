#pragma once

#include <memory>
#include <vector>

#include "common/error.h"
#include "intake/byte_source.h"
#include "intake/riff_chunks.h"

namespace tapirex::intake {

// Bytes of its own followed by the bytes of another source from an offset on: a file that
// is another file with its header exchanged, read in place.
class SplicedSource final : public ByteSource {
 public:
  SplicedSource(std::vector<std::uint8_t> head, ByteSource& rest, std::uint64_t restOffset);
  std::uint64_t Size() const override;
  std::int64_t Read(std::uint64_t offset, std::span<std::uint8_t> destination) override;
  std::string ErrorText() const override { return rest_.ErrorText(); }

 private:
  std::vector<std::uint8_t> head_;
  ByteSource& rest_;
  std::uint64_t restOffset_;
};

// A WAV file whose data chunk's length field wrapped, seen as the RF64 file it should have
// been: the same fmt chunk, and a data chunk with its true 64-bit length that runs to the
// end of the file. Fails when the fmt chunk cannot be read.
common::Result<std::unique_ptr<ByteSource>> Rf64View(ByteSource& source, const RiffLayout& layout,
                                                     const std::string& name);

}  // namespace tapirex::intake
