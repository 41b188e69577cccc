// Bit decoding (start-bit framed bytes, most significant bit first) and the closing stage
// that checks the block's bit-count checksum and reports the outcome.

#include "decoder/byte_framing.h"

#include "common/text_format.h"

namespace tapirex::decoder {
namespace {

using common::HexByte;
using common::HexText;

int SetBits(std::uint8_t value) {
  int count = 0;
  for (; value != 0; value &= static_cast<std::uint8_t>(value - 1)) ++count;
  return count;
}

void AppendDumpOf(DecodeRun& run, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i)
    run.Report.AppendDump(HexByte(run.ByteBuffer[static_cast<std::size_t>(i)]) + " ");
}

}  // namespace

namespace {

FramingRegisters RegistersOf(const DecodeRun& run) {
  return {run.Sample, static_cast<std::int32_t>(run.PrevSample), run.PulseWidth, run.LastLowPosition,
          run.ErrorPosition};
}

void StoreRegisters(DecodeRun& run, const FramingRegisters& r) {
  run.Sample = r.Sample;
  run.PrevSample = static_cast<float>(r.PrevSample);
  run.PulseWidth = r.PulseWidth;
  run.LastLowPosition = r.LastLowPosition;
  run.ErrorPosition = r.ErrorPosition;
}

}  // namespace

FramingStep DecodeBits(DecodeRun& run) {
  FramingRegisters r = RegistersOf(run);
  FramingLimits limits(run);
  const int invertMask = run.Invert ? 0xFF : 0;
  const std::int64_t selStart = run.SelStart;
  std::int64_t offset = run.SampleOffset;
  for (;;) {
    // The recording may be replaced while a byte yields, so the stretch that can be read
    // without a bounds check is taken again after each byte.
    const std::uint8_t* wave = run.Module.WaveData.data();
    const std::int64_t last = std::min<std::int64_t>(
        run.SelLength, static_cast<std::int64_t>(run.Module.WaveData.size()) - 1 - selStart);
    if (selStart + offset < 0) break;
    bool yielded = false;
    for (; offset <= last; ++offset) {
      r.Sample = wave[selStart + offset] ^ invertMask;
      const auto p = static_cast<std::int32_t>(selStart + offset);
      if (FramingSampleCompletesPulse(r, limits, p) && ClassifyPulse(run, r, limits, p)) {
        run.SampleOffset = static_cast<std::int32_t>(offset);
        StoreRegisters(run, r);
        const FramingStep step = CompleteFrame(run, p);
        if (step != FramingStep::Continue) return step;
        r = RegistersOf(run);
        limits.TrackDropouts = run.ByteCount > kDropoutTrackingAfterBytes;
        r.PrevSample = r.Sample;
        ++offset;
        yielded = true;
        break;
      }
      r.PrevSample = r.Sample;
    }
    if (!yielded) break;
  }
  run.SampleOffset =
      static_cast<std::int32_t>(std::min<std::int64_t>(offset, std::numeric_limits<std::int32_t>::max()));
  StoreRegisters(run, r);
  return FramingStep::Continue;
}

FramingStep CompleteFrame(DecodeRun& run, std::int32_t p) {
  run.ByteValue = 0;
  if (run.FrameBits[kStartBit] == 0) {
    run.ErrorCode = 1;
    return FramingStep::StartBitFailed;
  }
  if (run.ByteCount >= kByteBufferSize) return FramingStep::BufferFull;
  for (std::size_t k = 0; k < 8; ++k) {
    if (run.FrameBits[k] != 0) {
      run.ByteValue += static_cast<double>(1u << k);
      ++run.OnesCount;
    }
  }
  run.BitIndex = kStartBit;
  const auto value = static_cast<std::uint8_t>(run.ByteValue);
  run.ByteBuffer[static_cast<std::size_t>(run.ByteCount)] = value;
  run.Report.MoveCursor(static_cast<float>(p) - run.Module.ViewOffset);
  run.Report.SetProgressText(std::to_string(run.ByteCount) + " " + HexText(value));
  run.Report.YieldToEvents();
  if (run.Report.StopRequested()) return FramingStep::Stopped;
  ++run.ByteCount;
  return FramingStep::Continue;
}

RunOutcome FinishDecode(DecodeRun& run) {
  run.StopPosition = run.SampleOffset;
  run.Report.HideCursor();
  if (run.ByteCount < kMinimumStoredBytes) return RunOutcome::TooFewBytes;

  // Long blocks show their start; a header is shown whatever its length, after that start.
  if (run.ByteCount > kDumpOnlyAbove) AppendDumpOf(run, kDumpLength);
  if (run.PassIndex == kInfoPass) AppendDumpOf(run, kHeaderDumpLength);

  // A frame that failed its start bit stored nothing, but the byte before it is taken to
  // be noise after the block; its one bits stay counted.
  if (run.ErrorCode == 1) --run.ByteCount;

  const std::uint8_t high = run.ByteBuffer[static_cast<std::size_t>(run.ByteCount - 2)];
  const std::uint8_t low = run.ByteBuffer[static_cast<std::size_t>(run.ByteCount - 1)];
  run.OnesCount -= SetBits(low) + SetBits(high);
  run.ChecksumText = HexByte(high) + HexByte(low);
  run.Report.SetResultText(std::to_string(run.ByteCount - 2) + " Byte " + HexText(run.OnesCount) + ":" +
                           HexText(high) + HexText(low));
  const std::string padded = "000" + HexText(run.OnesCount);
  run.ComputedChecksum = padded.substr(padded.size() - 4);
  run.ChecksumMismatch = run.ComputedChecksum == run.ChecksumText ? 0 : 1;
  run.Report.ChecksumCompared(run.ByteCount - 2, static_cast<std::uint16_t>(high << 8 | low),
                              static_cast<std::uint16_t>(run.OnesCount));

  const std::string stopPosition = std::to_string(std::int64_t{run.SelStart} + run.StopPosition);
  RunOutcome outcome = RunOutcome::ChecksumOk;
  if (run.ChecksumMismatch == 0) {
    run.Report.Beep();
    run.Report.ShowMessage("Check Sum Ok");
  } else if (run.ErrorCode == 1) {
    outcome = RunOutcome::DataError;
    run.Report.Beep();
    run.Report.ShowErrorWave(run.ErrorPosition);
    run.Report.ShowMessage("Data Error");
    run.Report.SetResultText("Error Position =" + stopPosition + "  " + std::to_string(run.ErrorPosition));
  } else {
    outcome = RunOutcome::ChecksumError;
    run.Report.Beep();
    run.Report.ShowMessage("Check Sum Error");
    run.Report.SetResultText("Error Position =" + stopPosition);
  }

  run.Report.BlockRead(run.PassIndex,
                       std::span(run.ByteBuffer.data(), static_cast<std::size_t>(run.ByteCount - 2)),
                       run.ChecksumMismatch == 0);
  WriteOutputs(run);
  return outcome;
}

}  // namespace tapirex::decoder
