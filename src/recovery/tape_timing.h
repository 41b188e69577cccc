#pragma once

#include <cstdint>

#include "tape/family.h"
#include "tape/format.h"

namespace tapirex::recovery {

// What the scan knows of Sharp cassette signals, in one place. Periods are whole pulses
// (one rising edge to the next), in microseconds at nominal tape speed.

// The two timing families, told apart by the leader's measured short period.
inline constexpr tape::FamilyTiming kMz700Timing = tape::TimingOf(tape::Family::Mz700);
inline constexpr tape::FamilyTiming kMz2000Timing = tape::TimingOf(tape::Family::Mz80B);
inline constexpr double kMz700ShortMicros = kMz700Timing.Short.PeriodMicros();    // 504
inline constexpr double kMz700LongMicros = kMz700Timing.Long.PeriodMicros();      // 958
inline constexpr double kMz2000ShortMicros = kMz2000Timing.Short.PeriodMicros();  // 333
inline constexpr double kMz2000LongMicros = kMz2000Timing.Long.PeriodMicros();    // 667
// Leaders shorter than this are MZ-80B/2000: halfway between the families' short periods.
inline constexpr double kFamilySplitMicros = 418;

// Short periods a leader may have at all: both families from about a twelfth of their
// speed to more than twice it. Wide, because a leader is told from data by its length
// and the mark after it, not by its period.
inline constexpr double kLeaderMinMicros = 150;
inline constexpr double kLeaderMaxMicros = 6000;

// A leader is at least this many consecutive short pulses that agree with each other
// within kLeaderTolerance of a slowly tracked reference.
inline constexpr int kLeaderMinPulses = 100;
inline constexpr double kLeaderTolerance = 0.25;
// Isolated odd periods inside a leader (a dropout, a click) that do not end it.
inline constexpr int kLeaderGlitchPulses = 3;

// Tape mark: 40 long + 40 short before a header, 20 + 20 before a body; real files show
// one more short (41) and a last long that doubles as the first start bit. Runs of at
// least these lengths count as a mark; fewer than kHeaderMarkMinLongs longs mean a body.
inline constexpr int kMarkMinLongs = 10;
inline constexpr int kMarkMinShorts = 12;
inline constexpr int kHeaderMarkMinLongs = 30;
// A run of shorts longer than this cannot be the gap before a block's second copy
// (nominally 256 pulses); it is the next leader.
inline constexpr int kCopyGapMaxShorts = 2000;
inline constexpr int kCopyGapMinShorts = 16;

// Data never holds more than 8 shorts in a row (a 0x00 byte between two start bits).
inline constexpr int kLongestDataShortRun = 8;

// Bytes and blocks as src/tape describes them, in the integers the scan counts with.
inline constexpr int kBitsPerFrame = tape::kPulsesPerFrame;
inline constexpr int kHeaderBytes = static_cast<int>(tape::kHeaderLength);
inline constexpr int kChecksumBytes = static_cast<int>(tape::kChecksumLength);
inline constexpr int kMaxBodyBytes = static_cast<int>(tape::kMaxBodyLength);
inline constexpr std::uint8_t kNameTerminator = tape::kNameTerminator;
inline constexpr int kAttributeOffset = static_cast<int>(tape::kAttributeOffset);
inline constexpr int kNameOffset = static_cast<int>(tape::kNameOffset);
inline constexpr int kNameLength = static_cast<int>(tape::kNameLength);
// Attributes (the kind of program) the machines write: 1 machine code, 2 BASIC, then data,
// sources and the like; none sets the top bit.
inline constexpr std::uint8_t kLowestAttribute = 0x01;
inline constexpr std::uint8_t kHighestAttribute = 0x7F;

// Bit decisions: the boundary starts halfway between the learned short and long periods
// and follows the tape through the block with this weight per pulse (slow enough to
// ignore single bad pulses, fast enough for flutter of ten hertz).
inline constexpr double kTrackingWeight = 0.12;
// Before the mark's long pulses are measured, long means at least this times the short.
inline constexpr double kInitialLongRatio = 1.45;
// A period shorter than this fraction of a short one is a split pulse (noise crossed the
// decision level); it is joined to the next period.
inline constexpr double kSplitPulseRatio = 0.55;
// A bit whose margin (0 at the boundary, 1 at the nominal period) is below this is weak:
// it marks a byte as damaged in the report and is a candidate for repair.
inline constexpr double kWeakMargin = 0.35;
// A reading that passes the checksum verifies only when no other reading that its margins
// allow passes too. Noise spreads the margins of all pulses alike, damage (a click, a
// scratch) moves single edges by any amount: on a tape whose margins stray at most so far
// (the spread, see MarginSpread), a bit or a pair of bits well outside that is in doubt.
// Two neighbouring bits of opposite values may be each other's: an edge moved between
// their pulses lengthens the one as much as it shortens the other, and the count of 1 bits
// cannot see the swap. In doubt: a bit whose margin is below 1 - kOutlierSpreads spreads
// (and below kWeakMargin), a pair whose margins both are (and below kOutlierSwapMargin),
// and a pair of a weak bit and one below kOutlierSwapMargin, however rough the tape.
inline constexpr double kOutlierSpreads = 1.8;
inline constexpr double kOutlierSwapMargin = 0.8;
// Margins from the likeliest sequence of pulses weigh likelihoods: a margin of 1 (a sure
// decision) says that reading the pulse the other way is e^kSureLikelihood times less
// likely. Where they do, a swap of two bits is in doubt when it is less than
// e^kOtherReadingLikelihood times less likely than the reading; the margins of the pair say
// how much, whatever else is weak around them.
inline constexpr double kSureLikelihood = 14;
inline constexpr double kOtherReadingLikelihood = 10;
// A pulse longer (or shorter) than its nominal period by this much more than the pulses
// around it are, in the margin's units, or by more than kMalformedSpreads spreads, is too
// long or too short for either period: damage, which leaves its neighbours weak.
inline constexpr double kMalformedExcess = 0.5;
inline constexpr double kMalformedSpreads = 3;
// Repair flips at most this many bits, chosen among this many least certain ones.
inline constexpr int kMaxRepairFlips = 3;
inline constexpr int kRepairCandidates = 24;

// Recordings that do not state their rate are taken to be at this rate.
inline constexpr int kAssumedSampleRate = 22050;

}  // namespace tapirex::recovery
