#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "encoder/tape_renderer.h"

namespace tapirex::encoder {

// The bytes of a mono PCM WAV file holding `tape`.
common::Result<std::vector<std::uint8_t>> WavFileBytes(const RenderedTape& tape);

// Renders `images` as one tape and writes it to `path` as a WAV file, whole or not at all.
common::Status WriteTapeWav(const std::string& path, std::span<const tape::TapeImage> images,
                            const RenderOptions& options);

}  // namespace tapirex::encoder
