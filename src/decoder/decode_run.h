#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "decoder/decode_settings.h"
#include "decoder/decoder_report.h"
#include "decoder/tape_constants.h"
#include "state/module1.h"

namespace tapirex::decoder {

// Outcome of one measuring step on one sample.
enum class PulseStep {
  InPulse,        // the sample is below the threshold; PulseWidth has grown
  PulseComplete,  // the sample ends a pulse whose width is in PulseWidth
  NoPulse,        // nothing happened
};

// The state of a pass, dispatched once per sample. The first pass (leader lock) uses 0 to 3,
// the second (calibration, then bit decoding) 0 to 6; the numbers are the states' own.
enum class PassState : std::int32_t {
  Reset = 0,
  // First pass.
  CollectLeader = 1,
  TestLeaderWidths = 2,
  Locked = 3,
  // Second pass.
  AverageShorts = 1,
  WaitForLong = 2,
  AverageLongs = 3,
  WaitForShort = 4,
  CountMark = 5,
  DecodeBits = 6,
};

// Outcome of the bit-decoding step on one sample.
enum class FramingStep {
  Continue,
  StartBitFailed,  // a frame's start pulse was short: the pass ends on this sample
  BufferFull,      // a frame completed with no room left: the pass ends as at the window's end
  Stopped,         // the front end asked to stop: the run ends without a result
};

// What a front end tells a person whose run did nothing because the selection lies (all
// but a few samples) outside the recording.
inline constexpr const char* kWindowTooShortText =
    "The selection holds fewer than 10 samples of the recording: nothing was decoded.";

// How a run ended, for front ends that want to say more than the dialog does.
enum class RunOutcome {
  WindowTooShort,  // fewer than 10 offsets in the window: nothing was touched
  TooFewBytes,     // fewer than 5 bytes stored: ended silently
  ChecksumOk,
  ChecksumError,
  DataError,
  Stopped,  // stopped on request after a byte: no result, nothing written
};

// The working record of one decoder run: created when a pass button is pressed and
// discarded when the run ends. It reads the shared recording live at every sample, since
// other handlers may change it while the run yields.
struct DecodeRun {
  DecodeRun(state::Module1& module, DecoderReport& report, std::int32_t& errorPosition)
      : Module(module), Report(report), ErrorPosition(errorPosition) {}

  state::Module1& Module;
  DecoderReport& Report;
  std::int32_t& ErrorPosition;  // survives runs; only bit decoding writes it

  // Measurement.
  std::int32_t SelStart = 0;      // absolute index of the window's first sample
  std::int32_t SampleOffset = 0;  // offset of the sample being read within the window
  std::int32_t Sample = 0;        // the sample's value after Invert, 0 to 255
  bool Invert = false;
  double Threshold = 0;
  float PrevSample = 0;
  float PulseWidth = 0;  // samples below the threshold so far, with the fractional start

  // Window, settings, averages and states of the two passes.
  std::int32_t SelLength = 0;  // last offset of the window, inclusive
  double DifferenceRatio = 0;
  std::int16_t PassIndex = kInfoPass;
  PassState DecodeState = PassState::Reset;
  std::int32_t PulseCount = 0;
  float WidthSum = 0;
  std::array<float, kPulseWidthSlots> PulseWidths{};
  float WidthRatio = 0;
  float ShortAverage = 0;
  float LongAverage = 0;
  std::int32_t SecondPassStart = 0;
  std::int32_t MarkCount = 0;
  char DecimalSeparator = '.';
  common::WriteOptions FileWrites;     // see DecodeSettings
  std::set<std::string> SessionFiles;  // see DecodeSettings

  // Bit and byte framing and the checksum.
  std::vector<std::uint8_t> ByteBuffer = std::vector<std::uint8_t>(kByteBufferSize, 0);
  std::int32_t ByteCount = 0;
  std::array<std::int32_t, 9> FrameBits{};
  std::int32_t BitIndex = 0;
  double ByteValue = 0;
  std::int32_t OnesCount = 0;
  std::int32_t LastLowPosition = 0;
  std::int16_t ErrorCode = 0;
  std::int32_t StopPosition = 0;
  std::string ChecksumText;
  std::string ComputedChecksum;
  std::int16_t ChecksumMismatch = 0;
};

// Reports the block once the second pass has ended and writes its outputs.
RunOutcome FinishDecode(DecodeRun& run);

// Remembers the verified passes and writes the block (or the MZT image) beside the
// recording. Returns false when a file could not be written.
bool WriteOutputs(DecodeRun& run);

// A whole run of the pass button `settings.PassIndex`: set-up, leader lock, calibration,
// bit decoding, report and outputs (run_decoder.cpp).
RunOutcome RunDecoder(state::Module1& module, const DecodeSettings& settings, DecoderReport& report,
                      std::int32_t& errorPosition);

}  // namespace tapirex::decoder
