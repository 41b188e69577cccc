#pragma once

#include <cstdint>

#include "tape/format.h"

namespace tapirex::decoder {

// The Sharp MZ tape signal as this decoder reads it, and the limits of one run. The format
// itself (header layout, framing, timings) lives in src/tape.

// Leader lock: 21 pulses are collected; the first 16 must agree with the second one within
// these inclusive ratio limits (compared as 32-bit floats).
inline constexpr std::int32_t kLeaderPulsesCollected = 21;
inline constexpr std::int32_t kLeaderPulsesTested = 16;
inline constexpr float kLeaderRatioLow = 0.7f;
inline constexpr float kLeaderRatioHigh = 1.35f;
inline constexpr std::int32_t kPulseWidthSlots = 201;

// Calibration averages 16 pulses each of the leader and of the tape mark's long run.
inline constexpr std::int32_t kAveragedPulses = 16;

// Pulses counted after the tape mark's long run, from its first short pulse, before the
// first bit: 41 for a header block (Info, Start), 21 for a body block.
inline constexpr std::int32_t kHeaderMarkPulses = 41;
inline constexpr std::int32_t kBodyMarkPulses = 21;

// A window of fewer offsets than this is no run at all.
inline constexpr std::int32_t kMinimumWindow = 10;

// Threshold used when the setting is 0 or not a number; the default setting is the same.
inline constexpr double kDefaultThreshold = 120;

// Bytes one run can store; a block also needs at least this many to be checked.
inline constexpr std::int32_t kByteBufferSize = 100001;
inline constexpr std::int32_t kMinimumStoredBytes = 5;

// Dropouts are tracked only once this many bytes are stored.
inline constexpr std::int32_t kDropoutTrackingAfterBytes = 10;

// Bytes shown in the hex dump: 256 of blocks longer than 1024, then 128 again for Info.
inline constexpr std::int32_t kDumpOnlyAbove = 1024;
inline constexpr std::int32_t kDumpLength = 256;
inline constexpr std::int32_t kHeaderDumpLength = 128;

// The MZT image's header block.
inline constexpr std::int32_t kHeaderBlockLength = static_cast<std::int32_t>(tape::kHeaderLength);

// The bit-rate estimate assumes this sample rate whatever the recording's is.
inline constexpr double kAssumedSampleRate = 22050;

}  // namespace tapirex::decoder
