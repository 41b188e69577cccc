#pragma once

#include <cstddef>
#include <optional>

#include "recovery/frame_reader.h"
#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// One copy of a block as read from the tape: its frames (data, then the two checksum
// bytes, perhaps a stray frame after them) and the data length decided on.
struct CopyReading {
  FrameReading Frames;
  std::size_t DataLength = 0;
  bool Verified = false;

  // Data and checksum, DataLength + 2 bytes (fewer when the copy broke off early).
  std::span<const std::uint8_t> Block() const;
  // Frames of the block whose start bit held and whose bits are all sure.
  std::size_t SureFrames() const;
};

// Reads a copy whose frames begin at pulse `start` or one pulse later (a separating long
// pulse is there on some tapes and not on others; the checksum tells which). With a known
// `dataLength` exactly that many bytes and the checksum are read; without one the copy
// ends at the first frame without a start bit.
CopyReading ReadCopy(const PulseTrain& train, std::size_t start, const PulseTiming& timing,
                     std::optional<std::size_t> dataLength);

// The pulse where a block's second copy begins: after the first run of short pulses that
// no data can hold, following pulse `from` and before `searchEnd`. Nothing when the run
// found is the next leader or there is none.
std::optional<std::size_t> FindSecondCopy(const PulseTrain& train, std::size_t from, std::size_t searchEnd,
                                          const PulseTiming& timing);

}  // namespace tapirex::recovery
