#pragma once

// Recordings as cassette sides and their users make them: a program's pulses (from our
// encoder for either family, or as the independent encoder's recordings hold them) played
// with a lead-in, wow, the recorder's band limit, treble loss, phase, noise of several
// shapes, what follows the tape, clipping, print-through, and through MP3 or a rate change
// (sox). Shared by the cassette sweep and the scan benchmark.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "encoder/tape_renderer.h"
#include "sharp_tape.h"
#include "tape/block_pulses.h"
#include "tape/family.h"
#include "tape/image.h"
#include "tape_channel.h"

namespace tapirex::bench {

using tapirex::tape::Family;

// ---------------------------------------------------------------------------------------
// Tapes: half-pulses in microseconds, the first of each pair the signal's high half.

struct Tape {
  std::vector<double> HalvesMicros;
  std::vector<std::uint8_t> Image;  // what the scan must give
};

inline Tape FromEncoder(Family family, int copies, std::size_t bodyBytes) {
  const std::vector<std::uint8_t> body = tapirex::testing::PseudoRandomBytes(bodyBytes, 12345);
  const std::vector<std::uint8_t> header =
      tapirex::testing::HeaderBytes({'S', 'W', 'E', 'E', 'P'}, static_cast<std::uint16_t>(bodyBytes));
  tapirex::tape::TapeImage image;
  std::copy(header.begin(), header.end(), image.Header.begin());
  image.Body = body;
  const tapirex::tape::FamilyTiming timing = tapirex::tape::TimingOf(family);
  Tape tape;
  for (const tapirex::tape::PulseKind kind : tapirex::encoder::ProgramPulses(image, family, copies)) {
    const tapirex::tape::PulseTiming& pulse =
        kind == tapirex::tape::PulseKind::Long ? timing.Long : timing.Short;
    tape.HalvesMicros.push_back(pulse.FirstHalfMicros);
    tape.HalvesMicros.push_back(pulse.SecondHalfMicros);
  }
  tape.Image = image.Bytes();
  return tape;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The half-pulses an encoder wrote into a clean mono WAV file (8-bit unsigned or 16-bit),
// found with hysteresis at a third of the peak, from its first high half to its last half.
inline std::vector<double> HalvesOfRecording(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  if (bytes.size() < 44) return {};
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  std::memcpy(&rate, bytes.data() + 24, 4);
  std::memcpy(&bits, bytes.data() + 34, 2);
  std::vector<double> x;
  for (std::size_t i = 44; i + (bits / 8) <= bytes.size(); i += bits / 8) {
    if (bits == 8) {
      x.push_back(bytes[i] - 128.0);
    } else {
      std::int16_t v = 0;
      std::memcpy(&v, bytes.data() + i, 2);
      x.push_back(v);
    }
  }
  double peak = 0;
  for (const double v : x) peak = std::max(peak, std::abs(v));
  std::vector<std::size_t> edges;
  int state = -1;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (state != 1 && x[i] > peak / 3 && (state == 0 || edges.empty())) {
      edges.push_back(i);
      state = 1;
    } else if (state == 1 && x[i] < -peak / 3) {
      edges.push_back(i);
      state = 0;
    }
  }
  std::vector<double> halves;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i)
    halves.push_back(static_cast<double>(edges[i + 1] - edges[i]) * 1e6 / rate);
  if (halves.size() % 2 == 1) halves.push_back(halves[halves.size() - 2]);
  return halves;
}

inline const std::string kFixtures = TAPIREX_FIXTURES_DIR;

inline Tape FromIndependentEncoder(int copies) {
  Tape tape;
  tape.HalvesMicros = HalvesOfRecording(kFixtures + "/mzf2wav/" +
                                        (copies == 2 ? "conv_clean_44k_s16.wav" : "fast_clean_22k_u8.wav"));
  tape.Image = ReadBytes(kFixtures + "/mzf2wav/screen_demo.mzf");
  return tape;
}

// ---------------------------------------------------------------------------------------
// The channel.

enum class Noise { White, Pink, LowPass };
enum class After { Noise, Silence };

struct Condition {
  int Rate = 44100;
  Noise NoiseShape = Noise::LowPass;
  double NoiseLowPassHertz = 3500;
  double SignalLowPassHertz = 3500;  // the recorder's band limit
  double TrebleLossHertz = 0;        // a second two-pole low-pass (azimuth, a worn head); 0: none
  double PhaseDegrees = 0;           // every frequency turned by this much
  int AllPassStages = 0;             // first-order all-pass stages at 1 kHz
  double AfterSeconds = 3;           // recording after the tape
  After AfterKind = After::Noise;
  double WowDepth = 0.003;    // at 0.7 Hz, the phase drawn per run
  double Clip = 0;            // the level is raised this many times past full scale; 0: none
  double PrintThroughDb = 0;  // a pre-echo 2 s before the signal at this level; 0: none
  int Mp3Kbps = 0;            // through an MP3 encoder and back; 0: not
  int RecordedRate = 0;       // recorded at this rate, then resampled to `Rate`; 0: not
};

using testing::Biquad;

// A band limit at `hertz`, kept below the Nyquist rate for the low rates swept.
inline Biquad BandLimit(double hertz, double rate) {
  return Biquad::LowPass(std::min(hertz, 0.45 * rate), rate);
}

// Every frequency of `x` turned by `degrees`: cos of it times x plus sin of it times x's
// Hilbert transform (a windowed FIR reaching down to about 150 Hz).
inline std::vector<double> TurnPhase(const std::vector<double>& x, double degrees, int rate) {
  const double radians = degrees * std::numbers::pi / 180;
  const int half = std::max(8, rate / 150) | 1;
  std::vector<double> taps(static_cast<std::size_t>(half) + 1, 0);
  for (int n = 1; n <= half; n += 2) {
    const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * n / (half + 1)) +
                          0.08 * std::cos(2 * std::numbers::pi * n / (half + 1));
    taps[static_cast<std::size_t>(n)] = 2 / (std::numbers::pi * n) * window;
  }
  std::vector<double> y(x.size());
  const auto size = static_cast<std::ptrdiff_t>(x.size());
  for (std::ptrdiff_t i = 0; i < size; ++i) {
    double h = 0;
    for (int n = 1; n <= half; n += 2) {
      const double before = i - n >= 0 ? x[static_cast<std::size_t>(i - n)] : 0;
      const double after = i + n < size ? x[static_cast<std::size_t>(i + n)] : 0;
      h += taps[static_cast<std::size_t>(n)] * (before - after);
    }
    y[static_cast<std::size_t>(i)] =
        std::cos(radians) * x[static_cast<std::size_t>(i)] + std::sin(radians) * h;
  }
  return y;
}

// Runs `samples` through sox with `effects` (an MP3 round trip or a rate change); empty when
// sox failed.
inline std::vector<float> ThroughSox(const std::vector<float>& samples, int rate, int outRate, int mp3Kbps) {
  static std::atomic<int> counter{0};
  const std::string stem = "/tmp/tapirex_sweep_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  const std::string raw = " -t raw -e floating-point -b 32 -c 1 ";
  {
    std::ofstream out(stem + ".in", std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
  }
  std::string command;
  if (mp3Kbps > 0) {
    command = "sox -q -V1 -r " + std::to_string(rate) + raw + stem + ".in -C " + std::to_string(mp3Kbps) +
              " " + stem + ".mp3 && sox -q -V1 " + stem + ".mp3" + raw + stem + ".out rate " +
              std::to_string(outRate);
  } else {
    command = "sox -q -V1 -r " + std::to_string(rate) + raw + stem + ".in" + raw + stem + ".out rate " +
              std::to_string(outRate);
  }
  const int status = std::system(command.c_str());
  std::vector<float> result;
  if (status == 0) {
    const std::vector<std::uint8_t> bytes = ReadBytes(stem + ".out");
    result.resize(bytes.size() / sizeof(float));
    std::memcpy(result.data(), bytes.data(), result.size() * sizeof(float));
  }
  for (const char* ext : {".in", ".mp3", ".out"}) std::remove((stem + ext).c_str());
  return result;
}

// The recording of `tape` through `condition`, drawn for `seed`.
inline std::vector<float> Record(const Tape& tape, const Condition& condition, double snrDb,
                                 std::uint32_t seed) {
  std::mt19937 random(seed * 7919u + 17u);
  std::uniform_real_distribution<double> unit(0, 1);
  const double leadSeconds = 0.3 + 2.2 * unit(random);
  const double peak = 0.05 + 0.6 * unit(random);
  const double wowPhase = 2 * std::numbers::pi * unit(random);
  const bool invert = unit(random) < 0.5;
  const int rate = condition.RecordedRate > 0 ? condition.RecordedRate : condition.Rate;

  // Edge times in seconds, and the square wave's running integral at each.
  std::vector<double> edges{0};
  for (const double h : tape.HalvesMicros) edges.push_back(edges.back() + h * 1e-6);
  const double tapeSeconds = edges.back();
  std::vector<double> integral{0};
  for (std::size_t k = 0; k + 1 < edges.size(); ++k)
    integral.push_back(integral.back() + (k % 2 == 0 ? 1 : -1) * (edges[k + 1] - edges[k]));
  // The integral of the level from the tape's start to tape second t.
  const auto area = [&](double t) {
    if (t <= 0) return 0.0;
    if (t >= tapeSeconds) return integral.back();
    const auto k =
        static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), t) - edges.begin() - 1);
    return integral[k] + (k % 2 == 0 ? 1 : -1) * (t - edges[k]);
  };
  const double wowScale = condition.WowDepth / (2 * std::numbers::pi * 0.7);
  const auto tapeAt = [&](double t) {
    const double u = t - leadSeconds;
    return u + wowScale * std::sin(2 * std::numbers::pi * 0.7 * u + wowPhase);
  };
  const double echoGain = condition.PrintThroughDb != 0 ? std::pow(10, condition.PrintThroughDb / 20) : 0;
  const double totalSeconds = leadSeconds + tapeSeconds + condition.AfterSeconds;
  const auto count = static_cast<std::size_t>(totalSeconds * rate);
  const auto tapeEnd = static_cast<std::size_t>((leadSeconds + tapeSeconds) * rate);

  std::vector<double> clean(count);
  Biquad band = BandLimit(condition.SignalLowPassHertz, rate);
  Biquad treble = BandLimit(condition.TrebleLossHertz > 0 ? condition.TrebleLossHertz : rate, rate);
  std::vector<Biquad> allPass(static_cast<std::size_t>(condition.AllPassStages), Biquad::AllPass(1000, rate));
  for (std::size_t i = 0; i < count; ++i) {
    const double from = tapeAt(static_cast<double>(i) / rate);
    const double to = tapeAt(static_cast<double>(i + 1) / rate);
    double v = (area(to) - area(from)) / (to - from);
    if (echoGain > 0) v += echoGain * (area(to + 2) - area(from + 2)) / (to - from);
    v = band(v);
    if (condition.TrebleLossHertz > 0) v = treble(v);
    for (Biquad& stage : allPass) v = stage(v);
    clean[i] = v * peak;
  }
  if (condition.PhaseDegrees != 0) clean = TurnPhase(clean, condition.PhaseDegrees, rate);

  // Noise at `snrDb` below the signal's power while the tape plays.
  double power = 0;
  const auto tapeBegin = static_cast<std::size_t>(leadSeconds * rate);
  for (std::size_t i = tapeBegin; i < tapeEnd && i < count; ++i) power += clean[i] * clean[i];
  power /= static_cast<double>(std::max<std::size_t>(1, tapeEnd - tapeBegin));
  std::vector<double> noise(count, 0);
  if (std::isfinite(snrDb)) {
    std::normal_distribution<double> white(0, 1);
    Biquad shape = BandLimit(condition.NoiseLowPassHertz, rate);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;  // pink: Kellet's filter
    double noisePower = 0;
    for (double& n : noise) {
      const double w = white(random);
      if (condition.NoiseShape == Noise::LowPass) {
        n = shape(w);
      } else if (condition.NoiseShape == Noise::Pink) {
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        n = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
      } else {
        n = w;
      }
      noisePower += n * n;
    }
    noisePower /= static_cast<double>(std::max<std::size_t>(1, count));
    const double scale = std::sqrt(power / std::pow(10, snrDb / 10) / std::max(noisePower, 1e-30));
    for (double& n : noise) n *= scale;
  }

  const double gain = condition.Clip > 0 ? condition.Clip / peak : 1;
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const bool silent = condition.AfterKind == After::Silence && i >= tapeEnd;
    double v = silent ? 0 : (clean[i] + noise[i]) * gain;
    if (invert) v = -v;
    v = std::round(std::clamp(v, -1.0, 1.0) * 32767) / 32767;  // a 16-bit sound card
    out[i] = static_cast<float>(v);
  }
  if (condition.Mp3Kbps > 0 || condition.RecordedRate > 0)
    out = ThroughSox(out, rate, condition.Rate, condition.Mp3Kbps);
  return out;
}

}  // namespace tapirex::bench
