#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/error.h"
#include "encoder/tape_renderer.h"

namespace tapirex::encoder {

// The bytes of a mono PCM WAV file holding `tape`, made in the tape's own buffer.
common::Result<std::vector<std::uint8_t>> WavFileBytes(RenderedTape tape);

// A tape as the bytes of its WAV file, and where the blocks lie in it.
struct TapeWav {
  std::vector<std::uint8_t> Bytes;
  std::vector<BlockPlacement> Blocks;
};

// Renders `images` as one tape in a WAV file's bytes; the error says why it cannot be made.
common::Result<TapeWav> MakeTapeWav(std::span<const tape::TapeImage> images, const RenderOptions& options);

// Renders `images` as one tape and writes it to `path` as a WAV file, whole or not at all.
// Returns where the blocks lie in it.
common::Result<std::vector<BlockPlacement>> WriteTapeWav(const std::string& path,
                                                         std::span<const tape::TapeImage> images,
                                                         const RenderOptions& options,
                                                         const common::WriteOptions& writeOptions = {});

}  // namespace tapirex::encoder
