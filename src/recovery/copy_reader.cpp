#include "recovery/copy_reader.h"

#include <algorithm>

#include "recovery/block_finder.h"
#include "recovery/checksum.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// Stray frames that may follow the checksum before the first failing start bit: the
// block's closing long pulse framed with the gap's shorts reads as one 0x00 byte.
constexpr std::size_t kStrayFramesAfterChecksum = 1;

// A block whose frames fell out of step may hold a byte or two read across the slip; the
// checksum, a mere count of 1 bits, passes such a byte one time in five, so it cannot
// vouch for it.
bool ReadInStep(const FrameReading& frames, std::size_t blockLength) {
  const auto end =
      frames.Slipped.begin() + static_cast<std::ptrdiff_t>(std::min(blockLength, frames.Slipped.size()));
  return std::find(frames.Slipped.begin(), end, true) == end;
}

CopyReading Decide(FrameReading frames, std::optional<std::size_t> dataLength) {
  CopyReading copy;
  copy.Frames = std::move(frames);
  const std::size_t read = copy.Frames.Bytes.size();
  const auto span = std::span<const std::uint8_t>(copy.Frames.Bytes);
  if (dataLength) {
    copy.DataLength = *dataLength;
    copy.Verified = read >= *dataLength + kChecksumBytes &&
                    ChecksumMatches(span.first(*dataLength + kChecksumBytes)) &&
                    ReadInStep(copy.Frames, *dataLength + kChecksumBytes);
    return copy;
  }
  // Without a length, the checksum sits in the last frames or just before a stray one.
  copy.DataLength = read >= kChecksumBytes ? read - kChecksumBytes : 0;
  for (std::size_t stray = 0; stray <= kStrayFramesAfterChecksum; ++stray) {
    if (read < kChecksumBytes + stray) break;
    const std::size_t length = read - kChecksumBytes - stray;
    if (ChecksumMatches(span.first(length + kChecksumBytes)) &&
        ReadInStep(copy.Frames, length + kChecksumBytes)) {
      copy.DataLength = length;
      copy.Verified = true;
      return copy;
    }
  }
  return copy;
}

}  // namespace

std::span<const std::uint8_t> CopyReading::Block() const {
  const auto bytes = std::span<const std::uint8_t>(Frames.Bytes);
  return bytes.first(std::min(bytes.size(), DataLength + kChecksumBytes));
}

std::size_t CopyReading::SureFrames() const {
  std::size_t sure = 0;
  for (std::size_t b = 0; b < Block().size(); ++b)
    if (Frames.ByteMargin(b) >= kWeakMargin) ++sure;
  return sure;
}

CopyReading ReadCopy(const PulseTrain& train, std::size_t start, const PulseTiming& timing,
                     std::optional<std::size_t> dataLength) {
  const std::size_t maxFrames =
      dataLength ? *dataLength + kChecksumBytes : kMaxBodyBytes + kChecksumBytes + kStrayFramesAfterChecksum;
  std::optional<CopyReading> best;
  for (std::size_t separator = 0; separator <= 1; ++separator) {
    if (start + separator >= train.Count()) break;
    CopyReading copy =
        Decide(ReadFrames(train, start + separator, timing, maxFrames, !dataLength), dataLength);
    if (!best || (copy.Verified && !best->Verified) ||
        (copy.Verified == best->Verified && copy.SureFrames() > best->SureFrames()))
      best = std::move(copy);
  }
  return best ? std::move(*best) : CopyReading{};
}

std::optional<std::size_t> FindSecondCopy(const PulseTrain& train, std::size_t from, std::size_t searchEnd,
                                          const PulseTiming& timing) {
  searchEnd = std::min(searchEnd, train.Count());
  std::size_t k = from;
  while (k < searchEnd) {
    const std::size_t run = CountShortRun(train, k, timing);
    if (run < static_cast<std::size_t>(kCopyGapMinShorts)) {
      k += std::max<std::size_t>(run, 1);
      continue;
    }
    const std::size_t copyStart = k + run;
    if (run > static_cast<std::size_t>(kCopyGapMaxShorts) || copyStart >= searchEnd ||
        MarkBeginsAt(train, copyStart, timing))
      return std::nullopt;
    return copyStart;
  }
  return std::nullopt;
}

}  // namespace tapirex::recovery
