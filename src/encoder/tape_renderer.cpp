#include "encoder/tape_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tapirex::encoder {
namespace {

// Levels well inside full scale, so that a recorder's input stage does not clip them.
constexpr int kAmplitude16 = 24000;
constexpr int kAmplitude8 = 96;

// Writes samples into the PCM buffer one level run at a time. Positions are tracked in
// microseconds and each edge falls on the sample nearest to it, so rounding never
// accumulates over a long tape. The buffer is sized once for the whole tape.
class SampleWriter {
 public:
  SampleWriter(RenderedTape& tape, const RenderOptions& options, std::size_t capacitySamples)
      : tape_(tape), bytesPerSample_(static_cast<std::size_t>(options.Bits / 8)), rate_(options.SampleRate) {
    tape_.Bytes.resize(RenderedTape::kHeaderRoom + capacitySamples * bytesPerSample_);
    const double shortHalf = tape::TimingOf(options.Family).Short.FirstHalfMicros;
    if (options.Shape == PulseShape::Soft)
      rampSamples_ =
          std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(shortHalf * 1e-6 * rate_ / 5)));
  }

  std::size_t Position() const { return position_; }

  // Holds `level` (-1, 0 or +1) until `micros` of tape time have passed.
  void HoldUntil(double micros, int level) {
    const auto end = static_cast<std::size_t>(std::llround(micros * 1e-6 * rate_));
    if (end <= position_) return;
    if (RenderedTape::kHeaderRoom + end * bytesPerSample_ > tape_.Bytes.size())
      tape_.Bytes.resize(RenderedTape::kHeaderRoom + end * bytesPerSample_ * 2);
    const std::size_t count = end - position_;
    std::uint8_t* out = Samples() + position_ * bytesPerSample_;
    if (bytesPerSample_ == 1) {
      std::memset(out, Sample8(level), count);
    } else {
      const std::uint16_t value = Sample16(level);
      for (std::size_t i = 0; i < count; ++i) std::memcpy(out + 2 * i, &value, 2);
    }
    if (rampSamples_ != 0 && level != previousLevel_) Ramp(count, level);
    position_ = end;
    previousLevel_ = level;
  }

  // Cuts the buffer to what was written.
  void Finish() { tape_.Bytes.resize(RenderedTape::kHeaderRoom + position_ * bytesPerSample_); }

 private:
  static std::uint8_t Sample8(double level) {
    return static_cast<std::uint8_t>(std::lround(128 + level * kAmplitude8));
  }
  // Little-endian, as the WAV file stores it.
  static std::uint16_t Sample16(double level) {
    const auto value =
        static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(level * kAmplitude16)));
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                   static_cast<std::uint8_t>(value >> 8)};
    std::uint16_t stored;
    std::memcpy(&stored, bytes, 2);
    return stored;
  }

  // Soft edges: the first samples after a change of level move there in a straight line.
  void Ramp(std::size_t count, int level) {
    const std::size_t n = std::min(rampSamples_, count);
    for (std::size_t i = 0; i < n; ++i) {
      const double share = static_cast<double>(i + 1) / static_cast<double>(rampSamples_ + 1);
      const double mixed = previousLevel_ + (level - previousLevel_) * share;
      if (bytesPerSample_ == 1) {
        Samples()[position_ + i] = Sample8(mixed);
      } else {
        const std::uint16_t value = Sample16(mixed);
        std::memcpy(Samples() + 2 * (position_ + i), &value, 2);
      }
    }
  }

  std::uint8_t* Samples() { return tape_.Bytes.data() + RenderedTape::kHeaderRoom; }

  RenderedTape& tape_;
  std::size_t bytesPerSample_;
  double rate_;
  std::size_t position_ = 0;
  std::size_t rampSamples_ = 0;
  int previousLevel_ = 0;
};

double PulsesMicros(std::span<const tape::PulseKind> pulses, const tape::FamilyTiming& timing) {
  const auto longs = static_cast<double>(std::count(pulses.begin(), pulses.end(), tape::PulseKind::Long));
  return longs * timing.Long.PeriodMicros() +
         (static_cast<double>(pulses.size()) - longs) * timing.Short.PeriodMicros();
}

}  // namespace

std::vector<tape::PulseKind> ProgramPulses(const tape::TapeImage& image, tape::Family family, int copies) {
  const tape::FamilyGrammar grammar = tape::GrammarOf(family);
  std::vector<tape::PulseKind> pulses;
  tape::AppendBlock(pulses, image.Header, grammar.Header, copies);
  tape::AppendBlock(pulses, image.Body, grammar.Body, copies);
  return pulses;
}

// A second or two of tape between two reports of progress.
constexpr std::size_t kPulsesPerProgress = 1 << 11;

RenderedTape RenderTape(std::span<const tape::TapeImage> images, const RenderOptions& options) {
  const tape::FamilyTiming timing = tape::TimingOf(options.Family);
  const tape::FamilyGrammar grammar = tape::GrammarOf(options.Family);
  RenderedTape tape;
  tape.SampleRate = options.SampleRate;
  tape.Bits = options.Bits;

  // Each image's two blocks, rendered pulse by pulse; the whole length is known first so
  // that the buffer grows once.
  std::vector<std::vector<tape::PulseKind>> blocks;
  double totalMicros = 2 * options.LeadSeconds * 1e6;
  for (std::size_t i = 0; i < images.size(); ++i) {
    for (const bool header : {true, false}) {
      std::vector<tape::PulseKind> pulses;
      tape::AppendBlock(pulses, header ? std::span<const std::uint8_t>(images[i].Header) : images[i].Body,
                        header ? grammar.Header : grammar.Body, options.Copies);
      totalMicros += PulsesMicros(pulses, timing);
      blocks.push_back(std::move(pulses));
    }
    if (i + 1 < images.size()) totalMicros += options.GapSeconds * 1e6;
  }
  SampleWriter writer(tape, options, static_cast<std::size_t>(totalMicros * 1e-6 * options.SampleRate + 16));
  const int firstLevel = options.Invert ? 1 : -1;
  double now = options.LeadSeconds * 1e6;
  writer.HoldUntil(now, 0);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (b > 0 && b % 2 == 0) {
      now += options.GapSeconds * 1e6;
      writer.HoldUntil(now, 0);
    }
    BlockPlacement placement{writer.Position(), 0, b % 2 == 0};
    for (std::size_t p = 0; p < blocks[b].size(); ++p) {
      const tape::PulseTiming& pulse = blocks[b][p] == tape::PulseKind::Long ? timing.Long : timing.Short;
      now += pulse.FirstHalfMicros;
      writer.HoldUntil(now, firstLevel);
      now += pulse.SecondHalfMicros;
      writer.HoldUntil(now, -firstLevel);
      if (options.Progress && p % kPulsesPerProgress == kPulsesPerProgress - 1)
        options.Progress(now / totalMicros);
    }
    placement.End = writer.Position();
    tape.Blocks.push_back(placement);
  }
  now += options.LeadSeconds * 1e6;
  writer.HoldUntil(now, 0);
  writer.Finish();
  if (options.Progress) options.Progress(1);
  return tape;
}

}  // namespace tapirex::encoder
