#pragma once

#include <optional>
#include <string_view>

namespace tapirex::tape {

// The two timing families of Sharp cassette machines. The MZ-80B, MZ-2000 and MZ-2200
// share one; the MZ-80K, MZ-700 and MZ-800 the other.
enum class Family { Mz700, Mz80B };

// "mz700" or "mz80b", the names the command line uses.
std::string_view FamilyName(Family family);
std::optional<Family> FamilyNamed(std::string_view name);

// One pulse as the machine writes it: the signal's first half, then its second half, in
// microseconds at nominal tape speed.
struct PulseTiming {
  double FirstHalfMicros = 0;
  double SecondHalfMicros = 0;
  constexpr double PeriodMicros() const { return FirstHalfMicros + SecondHalfMicros; }
};

struct FamilyTiming {
  PulseTiming Short;  // a 0 bit, and the leader
  PulseTiming Long;   // a 1 bit, a start bit, and the mark
};

// The nominal pulses of each family.
constexpr FamilyTiming TimingOf(Family family) {
  if (family == Family::Mz80B) return {{167, 166}, {333, 334}};
  return {{240, 264}, {464, 494}};
}

// How the machine's SAVE lays out one block (the header block or the body block) as
// pulses: a leader of short pulses; the tape mark, a run of long pulses then of short
// ones; the long pulses that follow the mark before the first start bit; the byte frames
// and the checksum; one long pulse closing each copy; and, before a second copy, a gap of
// short pulses.
struct BlockGrammar {
  int LeaderShorts = 0;
  int MarkLongs = 0;
  int MarkShorts = 0;
  int LongsAfterMark = 0;
  int CopyGapShorts = 0;
};

struct FamilyGrammar {
  BlockGrammar Header;
  BlockGrammar Body;
};

// The MZ-700 writes 40 long and 40 short pulses and one long before a header's first start
// bit (20, 20 and one before a body's). The MZ-80B/2000 writes one more short instead of
// that long: 40 + 41 (20 + 21), the next long being the first start bit.
constexpr FamilyGrammar GrammarOf(Family family) {
  if (family == Family::Mz80B) return {{22000, 40, 41, 0, 256}, {11000, 20, 21, 0, 256}};
  return {{22000, 40, 40, 1, 256}, {11000, 20, 20, 1, 256}};
}

// Long pulses closing each copy of a block.
inline constexpr int kLongsAfterCopy = 1;

}  // namespace tapirex::tape
