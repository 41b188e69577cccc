#pragma once

// Recordings made from an independent encoder's output and then spoilt in controlled ways:
// the encoder's 4400/s square waves are stretched to the target rate by repeating samples
// (a filtering resampler would erase its one-sample half-pulses), band-limited like a
// cassette, then given speed error, wow, level, fading, dropouts, DC, hum and noise.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace tapirex::testing {

enum class SampleFormat { U8, S16, S24, F32 };

struct Impairment {
  int Rate = 22050;
  double Speed = 1;     // tape speed relative to the recorder's
  double WowDepth = 0;  // peak speed deviation, as a fraction
  double WowHertz = 4;
  double Gain = 1;            // the clean signal peaks at 0.5 full scale; above 2 it clips
  double Dc = 0;              // offset, fraction of full scale
  double Hum = 0;             // 50 Hz amplitude, fraction of full scale
  double Noise = 0;           // white noise RMS, fraction of full scale
  double FadeTo = 1;          // the level fades (at 1 Hz, smoothly) down to this gain and back
  double DropoutStart = 0;    // tape seconds where the signal drops out ...
  double DropoutSeconds = 0;  // ... for this long (0: no dropout)
  bool Invert = false;
  SampleFormat Format = SampleFormat::U8;
};

// 16-bit mono samples of a canonical WAV file as castool writes them, scaled to -1..1.
inline std::vector<double> ReadEncoderOutput(const std::string& path, int& rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> samples;
  if (bytes.size() < 44) return samples;
  std::uint32_t rateField = 0;
  std::memcpy(&rateField, bytes.data() + 24, 4);
  rate = static_cast<int>(rateField);
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
    std::int16_t value = 0;
    std::memcpy(&value, bytes.data() + i, 2);
    samples.push_back(value / 32768.0);
  }
  return samples;
}

// The spoilt signal at `impairment.Rate`, clipped to -1..1.
inline std::vector<double> Impair(const std::vector<double>& source, int sourceRate,
                                  const Impairment& impairment) {
  constexpr double kBandLimitHertz = 5000;
  constexpr double kCleanPeak = 0.5;
  const double rate = impairment.Rate;
  const double duration = source.size() / (sourceRate * impairment.Speed);
  const auto count = static_cast<std::size_t>(duration * rate);
  const double smoothing = 1 - std::exp(-2 * std::numbers::pi * kBandLimitHertz / rate);
  std::mt19937 random(20240601);
  std::normal_distribution<double> noise(0, impairment.Noise > 0 ? impairment.Noise : 1);

  std::vector<double> out(count);
  double filtered = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = i / rate;
    // Tape position: nominal speed times the speed error, wobbling with the wow.
    const double wowPhase = impairment.WowDepth == 0
                                ? 0
                                : impairment.WowDepth / (2 * std::numbers::pi * impairment.WowHertz) *
                                      std::sin(2 * std::numbers::pi * impairment.WowHertz * t);
    const double tape = impairment.Speed * (t + wowPhase);
    const auto index = static_cast<std::size_t>(std::max(0.0, tape * sourceRate));
    const bool dropped =
        tape >= impairment.DropoutStart && tape < impairment.DropoutStart + impairment.DropoutSeconds;
    const double value = index < source.size() && !dropped ? source[index] : 0;
    constexpr double kFadeHertz = 1;
    const double fade =
        impairment.FadeTo == 1
            ? 1
            : 1 - (1 - impairment.FadeTo) * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * kFadeHertz * t));
    filtered += (value - filtered) * smoothing;
    double v = filtered * kCleanPeak * impairment.Gain * fade + impairment.Dc +
               impairment.Hum * std::sin(2 * std::numbers::pi * 50 * t);
    if (impairment.Noise > 0) v += noise(random);
    if (impairment.Invert) v = -v;
    out[i] = std::clamp(v, -1.0, 1.0);
  }
  return out;
}

// 8-bit unsigned samples with 128 as the centre.
inline std::vector<std::uint8_t> ToUnsigned8(const std::vector<double>& signal) {
  std::vector<std::uint8_t> out(signal.size());
  for (std::size_t i = 0; i < signal.size(); ++i)
    out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(128 + 127 * signal[i]), 0L, 255L));
  return out;
}

// Writes `signal` as a mono WAV file in `format`.
inline void WriteWav(const std::string& path, const std::vector<double>& signal, int rate,
                     SampleFormat format) {
  const int bytesPerSample = format == SampleFormat::U8    ? 1
                             : format == SampleFormat::S16 ? 2
                             : format == SampleFormat::S24 ? 3
                                                           : 4;
  std::vector<std::uint8_t> data;
  data.reserve(signal.size() * static_cast<std::size_t>(bytesPerSample));
  for (const double v : signal) {
    if (format == SampleFormat::U8) {
      data.push_back(static_cast<std::uint8_t>(std::lround(128 + 127 * v)));
    } else if (format == SampleFormat::F32) {
      const float f = static_cast<float>(v);
      std::uint8_t raw[4];
      std::memcpy(raw, &f, 4);
      data.insert(data.end(), raw, raw + 4);
    } else {
      const double scale = format == SampleFormat::S16 ? 32767 : 8388607;
      const auto value = static_cast<std::int32_t>(std::lround(v * scale));
      for (int b = 0; b < bytesPerSample; ++b)
        data.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * b)));
    }
  }
  const auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  };
  const auto put16 = [](std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F'};
  put32(file, static_cast<std::uint32_t>(36 + data.size()));
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(file, 16);
  put16(file, format == SampleFormat::F32 ? 3 : 1);
  put16(file, 1);
  put32(file, static_cast<std::uint32_t>(rate));
  put32(file, static_cast<std::uint32_t>(rate * bytesPerSample));
  put16(file, static_cast<std::uint16_t>(bytesPerSample));
  put16(file, static_cast<std::uint16_t>(8 * bytesPerSample));
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  put32(file, static_cast<std::uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

}  // namespace tapirex::testing
