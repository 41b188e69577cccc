#pragma once

// A tape built pulse by pulse (sharp_tape.h), played through a channel that spoils it the
// way the recovery is measured against: flutter, a dropout, the band limit of 3.5 kHz,
// band-limited noise at a chosen signal-to-noise ratio, level and sample resolution.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "sharp_tape.h"

namespace tapirex::testing {

struct Channel {
  int Rate = 44100;
  // Noise and signal both pass the low-pass, and the ratio is of their powers after it.
  double SnrDb = std::numeric_limits<double>::infinity();
  std::uint32_t Seed = 1;
  double LowPassHertz = 3500;
  double FlutterDepth = 0;  // peak speed deviation, as a fraction
  double FlutterHertz = 8;
  double DropoutStart = 0;    // tape seconds where the signal drops out ...
  double DropoutSeconds = 0;  // ... for this long (0: no dropout)
  double Peak = 0.5;          // the clean square wave's level, full scale 1
  int Bits = 0;               // quantised to this many bits; 0 for none
};

// A two-pole section, run sample by sample: the channels' filters.
class Biquad {
 public:
  // Butterworth low-pass (Q of 1/sqrt(2)).
  static Biquad LowPass(double hertz, double rate) {
    const double w = 2 * std::numbers::pi * hertz / rate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double cosW = std::cos(w);
    const double a0 = 1 + alpha;
    Biquad f;
    f.b0_ = (1 - cosW) / 2 / a0;
    f.b1_ = (1 - cosW) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2 * cosW / a0;
    f.a2_ = (1 - alpha) / a0;
    return f;
  }
  // First order: unit gain, -90 degrees at `hertz`.
  static Biquad AllPass(double hertz, double rate) {
    const double t = std::tan(std::numbers::pi * hertz / rate);
    const double a = (t - 1) / (t + 1);
    Biquad f;
    f.b0_ = a;
    f.b1_ = 1;
    f.a1_ = a;
    return f;
  }
  double operator()(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// A two-pole Butterworth low-pass, as a recorder's and a sound card's band limit.
class LowPass : public Biquad {
 public:
  LowPass(double hertz, double rate) : Biquad(Biquad::LowPass(hertz, rate)) {}
};

// Seconds of tape `tape` takes: where a later part of a longer tape begins.
inline double TapeSeconds(const SharpTape& tape) {
  constexpr int kRate = 100000;
  return static_cast<double>(tape.Render(kRate).size()) / kRate;
}

// The tape as recorded through `channel`: floats of full scale 1.
inline std::vector<float> Play(const SharpTape& tape, const Channel& channel) {
  // Rendered finely, then each output sample averages the tape it passes over.
  constexpr int kOversampling = 8;
  const double fineRate = static_cast<double>(channel.Rate) * kOversampling;
  const std::vector<std::uint8_t> fine = tape.Render(static_cast<int>(fineRate));
  const double tapeSeconds = static_cast<double>(fine.size()) / fineRate;
  const double rate = channel.Rate;
  std::vector<double> clean;
  clean.reserve(static_cast<std::size_t>(tapeSeconds * rate));
  const double flutterScale = channel.FlutterDepth / (2 * std::numbers::pi * channel.FlutterHertz);
  const auto tapeAt = [&](double t) {
    return t + flutterScale * std::sin(2 * std::numbers::pi * channel.FlutterHertz * t);
  };
  LowPass signalFilter(channel.LowPassHertz, rate);
  for (std::size_t i = 0;; ++i) {
    const double from = tapeAt(static_cast<double>(i) / rate);
    const double to = tapeAt(static_cast<double>(i + 1) / rate);
    if (to >= tapeSeconds) break;
    const auto first = static_cast<std::size_t>(from * fineRate);
    const auto last = std::max(first + 1, static_cast<std::size_t>(to * fineRate));
    double sum = 0;
    for (std::size_t f = first; f < last; ++f) sum += (fine[f] - 128) / 72.0;
    double value = sum / static_cast<double>(last - first) * channel.Peak;
    if (from >= channel.DropoutStart && from < channel.DropoutStart + channel.DropoutSeconds) value = 0;
    clean.push_back(signalFilter(value));
  }

  double noiseScale = 0;
  std::vector<double> noise;
  if (std::isfinite(channel.SnrDb)) {
    // Signal power over the stretches that carry pulses; silence would dilute it.
    double power = 0;
    std::size_t counted = 0;
    for (const double v : clean) {
      if (std::abs(v) < 1e-3 * channel.Peak) continue;
      power += v * v;
      ++counted;
    }
    power /= static_cast<double>(std::max<std::size_t>(1, counted));
    std::mt19937 random(channel.Seed);
    std::normal_distribution<double> white(0, 1);
    LowPass noiseFilter(channel.LowPassHertz, rate);
    noise.resize(clean.size());
    double noisePower = 0;
    for (double& n : noise) {
      n = noiseFilter(white(random));
      noisePower += n * n;
    }
    noisePower /= static_cast<double>(std::max<std::size_t>(1, noise.size()));
    noiseScale = std::sqrt(power / std::pow(10, channel.SnrDb / 10) / std::max(noisePower, 1e-30));
  }

  std::vector<float> out(clean.size());
  const double steps = channel.Bits > 0 ? std::ldexp(1.0, channel.Bits - 1) : 0;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    double v = clean[i] + (noise.empty() ? 0 : noiseScale * noise[i]);
    v = std::clamp(v, -1.0, 1.0);
    if (steps > 0) v = std::round(v * steps) / steps;
    out[i] = static_cast<float>(v);
  }
  return out;
}

}  // namespace tapirex::testing
