#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "tape/checksum.h"
#include "tape/family.h"
#include "tape/format.h"

namespace tapirex::testing {

// Builds a Sharp tape pulse by pulse, with full control over each pulse, so that tests can
// damage single bits or whole copies. Renders as clean 8-bit square waves.
class SharpTape {
 public:
  // Nominal MZ-700 half-pulses in microseconds, high then low: the default.
  static constexpr tape::FamilyTiming kTiming = tape::TimingOf(tape::Family::Mz700);
  static constexpr double kShortHigh = kTiming.Short.FirstHalfMicros,
                          kShortLow = kTiming.Short.SecondHalfMicros,
                          kLongHigh = kTiming.Long.FirstHalfMicros, kLongLow = kTiming.Long.SecondHalfMicros;
  // A period scale that keeps the pulse's length but renders its high half low: the edges
  // at both ends of that half are lost, so each polarity sees two pulses run together.
  static constexpr double kEdgeLost = 0;
  // A period scale that splits the pulse into two of half its length, as a spike of noise
  // in the middle would: each polarity sees one pulse more.
  static constexpr double kEdgeAdded = -1;

  SharpTape() = default;
  // Blocks laid out as `family` writes them, of pulses with `timing`'s halves: that
  // family's own, or another encoder's.
  SharpTape(tape::Family family, const tape::FamilyTiming& timing) : family_(family), timing_(timing) {}
  explicit SharpTape(tape::Family family) : SharpTape(family, tape::TimingOf(family)) {}
  tape::Family Machine() const { return family_; }

  SharpTape& Pulse(double periodScale, bool isLong) {
    const tape::PulseTiming& pulse = isLong ? timing_.Long : timing_.Short;
    const double high = pulse.FirstHalfMicros;
    const double low = pulse.SecondHalfMicros;
    if (periodScale == kEdgeAdded) {
      for (int part = 0; part < 2; ++part) {
        halves_.push_back(high / 2);
        halves_.push_back(low / 2);
      }
      return *this;
    }
    if (periodScale == kEdgeLost) {
      lowHalves_.push_back(halves_.size());
      periodScale = 1;
    }
    if (highShare_ > 0) {
      const double period = (high + low) * periodScale;
      const double first = (halves_.size() % 4 == 0 ? highShare_ : 1 - highShare_) * period;
      return Halves(first, period - first);
    }
    halves_.push_back(high * periodScale);
    halves_.push_back(low * periodScale);
    return *this;
  }
  // Pulses from here on whose high half is `share` of their period, and the next one's the
  // rest, in turn: the polarity whose pulses begin low joins a long half to a long one and a
  // short to a short, and sees no tape at all.
  SharpTape& AlternateHalves(double share) {
    highShare_ = share;
    return *this;
  }
  // One pulse of the halves given, in microseconds: which half is how long tells the two
  // polarities' readings apart.
  SharpTape& Halves(double highMicros, double lowMicros) {
    halves_.push_back(highMicros);
    halves_.push_back(lowMicros);
    return *this;
  }
  SharpTape& Shorts(int n) {
    for (int i = 0; i < n; ++i) Pulse(1, false);
    return *this;
  }
  SharpTape& Longs(int n) {
    for (int i = 0; i < n; ++i) Pulse(1, true);
    return *this;
  }
  SharpTape& Silence(double micros) {
    silence_.push_back({halves_.size(), micros});
    return *this;
  }

  // Frames of `bytes` followed by their checksum; `damage` may change the pulses of any
  // bit: it gets the bit's index (byte * 9 + position, 0 = start bit) and its value and
  // returns the period scale to use for a long-or-short pulse.
  template <typename Damage>
  SharpTape& Frames(const std::vector<std::uint8_t>& bytes, Damage damage) {
    std::vector<std::uint8_t> all = bytes;
    const std::uint16_t checksum = tape::ChecksumOf(bytes);
    all.push_back(static_cast<std::uint8_t>(checksum >> 8));
    all.push_back(static_cast<std::uint8_t>(checksum & 0xFF));
    for (std::size_t b = 0; b < all.size(); ++b) {
      for (int position = 0; position < tape::kPulsesPerFrame; ++position) {
        const bool one = position == 0 || (all[b] >> (tape::kBitsPerByte - position) & 1);
        const auto [scale, isLong] =
            damage(b * tape::kPulsesPerFrame + static_cast<std::size_t>(position), one);
        Pulse(scale, isLong);
      }
    }
    return *this;
  }
  SharpTape& Frames(const std::vector<std::uint8_t>& bytes) {
    return Frames(bytes, [](std::size_t, bool one) { return std::pair{1.0, one}; });
  }

  // What comes before a block's first copy: a leader a tenth of the machine's, and the mark.
  SharpTape& LeadIn(bool header) {
    const tape::FamilyGrammar machine = tape::GrammarOf(family_);
    const tape::BlockGrammar grammar = header ? machine.Header : machine.Body;
    return Shorts(grammar.LeaderShorts / 11)
        .Longs(grammar.MarkLongs)
        .Shorts(grammar.MarkShorts)
        .Longs(grammar.LongsAfterMark);
  }

  // A whole block: lead-in, first copy, gap, second copy (when `copies` is 2).
  template <typename Damage1, typename Damage2>
  SharpTape& Block(const std::vector<std::uint8_t>& bytes, bool header, int copies, Damage1 first,
                   Damage2 second) {
    const tape::FamilyGrammar machine = tape::GrammarOf(family_);
    const tape::BlockGrammar grammar = header ? machine.Header : machine.Body;
    LeadIn(header).Frames(bytes, first).Longs(tape::kLongsAfterCopy);
    if (copies == 2) Shorts(grammar.CopyGapShorts).Frames(bytes, second).Longs(tape::kLongsAfterCopy);
    return Shorts(20).Silence(100000);
  }
  SharpTape& Block(const std::vector<std::uint8_t>& bytes, bool header, int copies = 2) {
    const auto clean = [](std::size_t, bool one) { return std::pair{1.0, one}; };
    return Block(bytes, header, copies, clean, clean);
  }

  // 8-bit unsigned samples at `rate`, high 200 and low 56 around 128.
  std::vector<std::uint8_t> Render(int rate) const {
    std::vector<std::uint8_t> samples;
    double time = 0;  // microseconds
    std::size_t nextSilence = 0;
    const auto fillUntil = [&](double end, std::uint8_t level) {
      while (static_cast<double>(samples.size()) * 1e6 / rate < end) samples.push_back(level);
    };
    fillUntil(50000, 128);
    time = 50000;
    for (std::size_t h = 0; h < halves_.size(); ++h) {
      while (nextSilence < silence_.size() && silence_[nextSilence].first == h) {
        time += silence_[nextSilence++].second;
        fillUntil(time, 128);
      }
      time += halves_[h];
      const bool lost = std::find(lowHalves_.begin(), lowHalves_.end(), h) != lowHalves_.end();
      fillUntil(time, h % 2 == 0 && !lost ? 200 : 56);
    }
    for (; nextSilence < silence_.size(); ++nextSilence) time += silence_[nextSilence].second;
    fillUntil(time, 128);
    return samples;
  }

 private:
  tape::Family family_ = tape::Family::Mz700;
  tape::FamilyTiming timing_ = kTiming;
  std::vector<double> halves_;
  std::vector<std::pair<std::size_t, double>> silence_;
  std::vector<std::size_t> lowHalves_;  // indices into halves_, ascending
  double highShare_ = 0;                // AlternateHalves'; 0: each pulse's own halves
};

// `count` bytes that look like a program's (every value, in no order), the same for the same
// `seed`.
inline std::vector<std::uint8_t> PseudoRandomBytes(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

// A header block's 128 bytes for a program called `name` of `size` bytes at 0x1200.
inline std::vector<std::uint8_t> HeaderBytes(const std::vector<std::uint8_t>& name, std::uint16_t size) {
  std::vector<std::uint8_t> header(tape::kHeaderLength, 0);
  header[tape::kAttributeOffset] = 0x01;
  for (std::size_t i = 0; i < tape::kNameLength; ++i)
    header[tape::kNameOffset + i] = i < name.size() ? name[i] : tape::kNameTerminator;
  header[tape::kSizeOffset] = static_cast<std::uint8_t>(size & 0xFF);
  header[tape::kSizeOffset + 1] = static_cast<std::uint8_t>(size >> 8);
  header[tape::kLoadOffset + 1] = 0x12;
  header[tape::kExecOffset + 1] = 0x12;
  return header;
}

}  // namespace tapirex::testing
