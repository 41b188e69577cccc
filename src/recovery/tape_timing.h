#pragma once

#include <cstdint>

#include "tape/family.h"
#include "tape/format.h"

namespace tapirex::recovery {

// The facts of Sharp cassette signals as src/tape gives them, in the units and integers the
// scan counts with; what the scan chooses lives in RecoveryRules. Periods are whole pulses
// (one rising edge to the next), in microseconds at nominal tape speed.

inline constexpr tape::FamilyTiming kMz700Timing = tape::TimingOf(tape::Family::Mz700);
inline constexpr tape::FamilyTiming kMz80BTiming = tape::TimingOf(tape::Family::Mz80B);
inline constexpr double kMz700ShortMicros = kMz700Timing.Short.PeriodMicros();  // 504
inline constexpr double kMz700LongMicros = kMz700Timing.Long.PeriodMicros();    // 958
inline constexpr double kMz80BShortMicros = kMz80BTiming.Short.PeriodMicros();  // 333
inline constexpr double kMz80BLongMicros = kMz80BTiming.Long.PeriodMicros();    // 667

// Data never holds more than 8 shorts in a row (a 0x00 byte between two start bits).
inline constexpr int kLongestDataShortRun = tape::kBitsPerByte;

// Bytes and blocks as src/tape describes them, in the integers the scan counts with.
inline constexpr int kBitsPerFrame = tape::kPulsesPerFrame;
inline constexpr int kHeaderBytes = static_cast<int>(tape::kHeaderLength);
inline constexpr int kChecksumBytes = static_cast<int>(tape::kChecksumLength);
inline constexpr int kMaxBodyBytes = static_cast<int>(tape::kMaxBodyLength);
inline constexpr std::uint8_t kNameTerminator = tape::kNameTerminator;
inline constexpr int kAttributeOffset = static_cast<int>(tape::kAttributeOffset);
inline constexpr int kNameOffset = static_cast<int>(tape::kNameOffset);
inline constexpr int kNameLength = static_cast<int>(tape::kNameLength);

}  // namespace tapirex::recovery
