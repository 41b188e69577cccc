#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "tape/block_pulses.h"
#include "tape/family.h"
#include "tape/image.h"

namespace tapirex::encoder {

enum class PulseShape {
  Square,  // each half at one level, edges from one sample to the next
  Soft,    // edges ramped over a fifth of the short pulse's half, as a recorder rounds them
};

// How a tape is turned into samples.
struct RenderOptions {
  tape::Family Family = tape::Family::Mz700;
  int Copies = 2;          // copies of each block, as the machines' SAVE writes them
  int SampleRate = 44100;  // samples per second
  int Bits = 16;           // 8 (unsigned) or 16 (signed)
  bool Invert = false;     // each pulse's first half high instead of low
  PulseShape Shape = PulseShape::Square;
  double LeadSeconds = 0.5;  // silence before the first leader and after the last block
  double GapSeconds = 1.0;   // silence between programs
  // Told how much of the tape is rendered, from 0 to 1, now and then; may be empty.
  std::function<void(double)> Progress;
};

// Where one block lies in the rendered samples: its leader's first sample and one past
// its last pulse's last sample.
struct BlockPlacement {
  std::size_t Begin = 0;
  std::size_t End = 0;
  bool Header = false;
};

// Mono PCM samples, little-endian, in the WAV file's own form: unsigned bytes for 8 bits,
// signed 16-bit words for 16. They follow room for the WAV file's header, so that the file
// is made in place: a long tape is the better part of a hundred megabytes.
struct RenderedTape {
  static constexpr std::size_t kHeaderRoom = 44;

  int SampleRate = 0;
  int Bits = 0;
  std::vector<std::uint8_t> Bytes;     // kHeaderRoom bytes, then the samples
  std::vector<BlockPlacement> Blocks;  // header, body, header, body, ... in tape order

  std::span<const std::uint8_t> Pcm() const { return std::span(Bytes).subspan(kHeaderRoom); }
  std::size_t SampleCount() const { return Pcm().size() / static_cast<std::size_t>(Bits / 8); }
};

// The pulses of one program, its header block then its body block.
std::vector<tape::PulseKind> ProgramPulses(const tape::TapeImage& image, tape::Family family, int copies);

// A tape holding `images` one after the other, `options.GapSeconds` apart.
RenderedTape RenderTape(std::span<const tape::TapeImage> images, const RenderOptions& options);

}  // namespace tapirex::encoder
