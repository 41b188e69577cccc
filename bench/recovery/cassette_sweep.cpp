// The cassette sweep: how far the scan reads a program through what real cassette sides and
// their users do to it. Each row is one condition: the timing (our encoder's pulses for
// either family, or the pulses the independent encoder's recordings hold), one copy or two,
// the rate, the shape of the noise, what follows the tape, phase, treble loss, MP3,
// resampling, clipping and print-through; every run also draws its own lead-in, level, wow
// phase and polarity. Each row walks the SNR down from its top and prints the limit: the
// lowest SNR from which every point above passed (a point passes when nine in ten of its
// seeds give the image byte for byte). Anything called verified that is not the image is
// counted apart; the run exits 1 if there was any.
//
//   build/bench/recovery/tapirex_cassette_sweep [--seeds 20] [--first-seed 1] [--jobs N]
//       [--quick] [--rows TEXT] [--list] [--explain SNR]
//
// `--rows` runs the rows whose name holds TEXT (several, comma separated); `--quick` walks in
// 1 dB steps; `--explain SNR` prints what the scan made of each seed of the chosen rows at
// that SNR. Rows run side by side and their seeds on `--jobs` threads (default: every
// core); the run ends with its wall time and CPU time.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "encoder/tape_renderer.h"
#include "recovery/scan.h"
#include "sharp_tape.h"
#include "tape/block_pulses.h"
#include "tape/family.h"
#include "tape/image.h"

namespace {

using tapirex::tape::Family;

// ---------------------------------------------------------------------------------------
// Tapes: half-pulses in microseconds, the first of each pair the signal's high half.

struct Tape {
  std::vector<double> HalvesMicros;
  std::vector<std::uint8_t> Image;  // what the scan must give
};

Tape FromEncoder(Family family, int copies, std::size_t bodyBytes) {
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

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The half-pulses an encoder wrote into a clean mono WAV file (8-bit unsigned or 16-bit),
// found with hysteresis at a third of the peak, from its first high half to its last half.
std::vector<double> HalvesOfRecording(const std::string& path) {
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

const std::string kFixtures = TAPIREX_FIXTURES_DIR;

Tape FromIndependentEncoder(int copies) {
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

class Biquad {
 public:
  static Biquad LowPass(double hertz, double rate) {
    const double w = 2 * std::numbers::pi * std::min(hertz, 0.45 * rate) / rate;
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

// Every frequency of `x` turned by `degrees`: cos of it times x plus sin of it times x's
// Hilbert transform (a windowed FIR reaching down to about 150 Hz).
std::vector<double> TurnPhase(const std::vector<double>& x, double degrees, int rate) {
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
std::vector<float> ThroughSox(const std::vector<float>& samples, int rate, int outRate, int mp3Kbps) {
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
std::vector<float> Record(const Tape& tape, const Condition& condition, double snrDb, std::uint32_t seed) {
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
  Biquad band = Biquad::LowPass(condition.SignalLowPassHertz, rate);
  Biquad treble = Biquad::LowPass(condition.TrebleLossHertz > 0 ? condition.TrebleLossHertz : rate, rate);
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
    Biquad shape = Biquad::LowPass(condition.NoiseLowPassHertz, rate);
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

// ---------------------------------------------------------------------------------------
// Runs and points.

struct Outcome {
  bool Exact = false;
  int FalseVerified = 0;
};

Outcome ScanOnce(const Tape& tape, const Condition& condition, double snrDb, std::uint32_t seed) {
  const std::vector<float> samples = Record(tape, condition, snrDb, seed);
  Outcome outcome;
  if (samples.empty()) return outcome;
  const tapirex::recovery::ScanResult scan = tapirex::recovery::ScanRecording(samples, condition.Rate);
  const std::vector<std::uint8_t> header(tape.Image.begin(), tape.Image.begin() + 128);
  const std::vector<std::uint8_t> body(tape.Image.begin() + 128, tape.Image.end());
  for (const tapirex::recovery::TapeProgram& found : scan.Programs) {
    if (found.Header && found.Header->Verified() && found.Header->Data != header) ++outcome.FalseVerified;
    if (found.Body && found.Body->Verified() && found.Body->Data != body) ++outcome.FalseVerified;
    if (found.Verified() && found.Image() != tape.Image) ++outcome.FalseVerified;
  }
  outcome.Exact =
      scan.Programs.size() == 1 && scan.Programs[0].Verified() && scan.Programs[0].Image() == tape.Image;
  return outcome;
}

int seeds = 20;
std::uint32_t firstSeed = 1;

// What the scan made of each seed at one point: for studying the failures near a limit.
void Explain(const Tape& tape, const Condition& condition, double snrDb) {
  for (int s = 0; s < seeds; ++s) {
    const std::uint32_t seed = firstSeed + static_cast<std::uint32_t>(s);
    const std::vector<float> samples = Record(tape, condition, snrDb, seed);
    const tapirex::recovery::ScanResult scan = tapirex::recovery::ScanRecording(samples, condition.Rate);
    const bool exact =
        scan.Programs.size() == 1 && scan.Programs[0].Verified() && scan.Programs[0].Image() == tape.Image;
    std::printf("seed %u: %s, %zu programs", seed, exact ? "exact" : "FAILED", scan.Programs.size());
    for (const tapirex::recovery::TapeProgram& program : scan.Programs) {
      for (const auto* block : {&program.Header, &program.Body}) {
        if (!*block) {
          std::printf(" | %s missing", block == &program.Header ? "header" : "body");
          continue;
        }
        const tapirex::recovery::BlockResult& b = **block;
        std::printf(" | %s at %.1f s: status %d, %d copies, %zu differ, %zu in doubt, %zu bytes",
                    block == &program.Header ? "header" : "body", b.StartPosition / condition.Rate,
                    static_cast<int>(b.Status), b.Copies, b.CopiesDiffer, b.DamagedOffsets.size(),
                    b.Data.size());
      }
    }
    std::printf("\n");
  }
}

// A fixed number of threads taking jobs in the order given.
class Pool {
 public:
  explicit Pool(int threads) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  void Add(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return done_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool done_ = false;
};

std::atomic<int> falseVerified{0};

struct Point {
  int Exact = 0;
  int Runs = 0;
  int FalseVerified = 0;
};

bool Passes(const Point& point) { return 10 * point.Exact >= 9 * seeds; }

// One point on `pool`: stops drawing seeds once too many failed for it to pass.
Point RunPoint(Pool& pool, const Tape& tape, const Condition& condition, double snrDb) {
  const int allowed = seeds - (9 * seeds + 9) / 10;
  std::atomic<int> failed{0};
  std::vector<std::promise<std::optional<Outcome>>> done(static_cast<std::size_t>(seeds));
  for (int s = 0; s < seeds; ++s) {
    pool.Add([&, s] {
      std::optional<Outcome> outcome;
      if (failed.load() <= allowed) {
        outcome = ScanOnce(tape, condition, snrDb, firstSeed + static_cast<std::uint32_t>(s));
        if (!outcome->Exact) ++failed;
      }
      done[static_cast<std::size_t>(s)].set_value(outcome);
    });
  }
  Point point;
  for (auto& d : done) {
    const std::optional<Outcome> outcome = d.get_future().get();
    if (!outcome) continue;
    ++point.Runs;
    point.Exact += outcome->Exact ? 1 : 0;
    point.FalseVerified += outcome->FalseVerified;
  }
  falseVerified += point.FalseVerified;
  return point;
}

struct Row {
  std::string Name;
  std::function<Tape()> MakeTape;
  Condition Channel;
  double Top = 16;  // the walk's first SNR
  double Bottom = 2;
};

struct RowResult {
  std::string Limit;   // "x.xx dB", or "> top" when the top failed
  std::string Detail;  // the points near the limit
  int FalseVerified = 0;
};

RowResult Walk(Pool& pool, const Row& row, double step) {
  const Tape tape = row.MakeTape();
  RowResult result;
  std::ostringstream detail;
  double limit = std::numeric_limits<double>::quiet_NaN();
  for (double snr = row.Top; snr >= row.Bottom - 1e-9; snr -= step) {
    const Point point = RunPoint(pool, tape, row.Channel, snr);
    result.FalseVerified += point.FalseVerified;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f:%d/%d%s ", snr, point.Exact, point.Runs,
                  point.FalseVerified > 0 ? "!" : "");
    detail << text;
    if (!Passes(point)) break;
    limit = snr;
  }
  char text[32];
  if (std::isnan(limit))
    std::snprintf(text, sizeof text, "> %.1f dB", row.Top);
  else
    std::snprintf(text, sizeof text, "%.2f dB", limit);
  result.Limit = text;
  result.Detail = detail.str();
  return result;
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  const auto encoder = [](Family family, int copies, std::size_t bytes) {
    return [=] { return FromEncoder(family, copies, bytes); };
  };
  const auto independent = [](int copies) { return [=] { return FromIndependentEncoder(copies); }; };
  constexpr std::size_t kMain = 4096, kAxis = 1024;

  // The noise limits of both families, one copy and two, at the two usual rates.
  for (const Family family : {Family::Mz700, Family::Mz80B}) {
    for (const int copies : {1, 2}) {
      for (const int rate : {22050, 44100}) {
        Condition c;
        c.Rate = rate;
        rows.push_back({std::string(family == Family::Mz700 ? "mz700" : "mz80b") + " " +
                            std::to_string(copies) + (copies == 1 ? " copy " : " copies ") +
                            std::to_string(rate),
                        encoder(family, copies, kMain), c, copies == 1 ? 14.0 : 11.0});
      }
    }
  }
  // The independent encoder's pulses.
  for (const int copies : {1, 2}) {
    for (const int rate : {22050, 44100}) {
      Condition c;
      c.Rate = rate;
      rows.push_back({"independent " + std::to_string(copies) + (copies == 1 ? " copy " : " copies ") +
                          std::to_string(rate),
                      independent(copies), c, copies == 1 ? 14.0 : 11.0});
    }
  }
  // Other rates, one copy.
  for (const Family family : {Family::Mz700, Family::Mz80B}) {
    for (const int rate : {8000, 11025, 48000, 96000}) {
      Condition c;
      c.Rate = rate;
      rows.push_back(
          {std::string(family == Family::Mz700 ? "mz700" : "mz80b") + " 1 copy " + std::to_string(rate),
           encoder(family, 1, kAxis), c, 18});
    }
  }
  // The 1 KB program at 44.1 kHz, the reference for the rows below.
  {
    Condition c;
    rows.push_back({"axis reference, 1 KB, 1 copy", encoder(Family::Mz700, 1, kAxis), c, 16});
  }
  // What follows the tape.
  for (const auto& [name, seconds, kind] : {std::tuple{"0.1 s after the tape", 0.1, After::Noise},
                                            std::tuple{"8 s of noise after", 8.0, After::Noise},
                                            std::tuple{"3 s of silence after", 3.0, After::Silence}}) {
    Condition c;
    c.AfterSeconds = seconds;
    c.AfterKind = kind;
    rows.push_back({std::string(name) + ", 1 KB, 1 copy", encoder(Family::Mz700, 1, kAxis), c, 16});
  }
  // The shape of the noise.
  for (const auto& [name, shape, hertz] :
       {std::tuple{"white noise", Noise::White, 0.0}, std::tuple{"pink noise", Noise::Pink, 0.0},
        std::tuple{"noise low-passed at 5 kHz", Noise::LowPass, 5000.0}}) {
    Condition c;
    c.NoiseShape = shape;
    c.NoiseLowPassHertz = hertz;
    rows.push_back({std::string(name) + ", 1 KB, 1 copy", encoder(Family::Mz700, 1, kAxis), c, 16});
  }
  // Phase.
  for (const double degrees : {45.0, 90.0, 135.0, 180.0}) {
    Condition c;
    c.PhaseDegrees = degrees;
    rows.push_back({"phase " + std::to_string(static_cast<int>(degrees)) + " deg, 1 KB, 1 copy",
                    encoder(Family::Mz700, 1, kAxis), c, 20});
  }
  {
    Condition c;
    c.PhaseDegrees = 90;
    rows.push_back({"mz80b phase 90 deg, 1 KB, 1 copy", encoder(Family::Mz80B, 1, kAxis), c, 20});
  }
  for (const int stages : {1, 2, 4}) {
    Condition c;
    c.AllPassStages = stages;
    rows.push_back({std::to_string(stages) + " all-pass at 1 kHz, 1 KB, 1 copy",
                    encoder(Family::Mz700, 1, kAxis), c, 20});
  }
  // Treble loss.
  for (const double hertz : {1000.0, 1500.0, 2000.0, 3000.0}) {
    Condition c;
    c.TrebleLossHertz = hertz;
    rows.push_back({"low-pass " + std::to_string(static_cast<int>(hertz)) + " Hz, 1 KB, 1 copy",
                    encoder(Family::Mz700, 1, kAxis), c, 20});
  }
  {
    Condition c;
    c.TrebleLossHertz = 1500;
    rows.push_back({"mz80b low-pass 1500 Hz, 1 KB, 1 copy", encoder(Family::Mz80B, 1, kAxis), c, 20});
  }
  // MP3: MPEG-1 at 44.1 kHz, MPEG-2 at 22.05 kHz.
  for (const auto& [kbps, rate, copies] :
       {std::tuple{32, 44100, 1}, std::tuple{48, 44100, 1}, std::tuple{64, 44100, 1},
        std::tuple{128, 44100, 1}, std::tuple{32, 44100, 2}, std::tuple{32, 22050, 1},
        std::tuple{48, 22050, 1}, std::tuple{32, 22050, 2}}) {
    Condition c;
    c.Mp3Kbps = kbps;
    c.Rate = rate;
    rows.push_back({"mp3 " + std::to_string(kbps) + " kbps " + std::to_string(rate) + ", 1 KB, " +
                        std::to_string(copies) + (copies == 1 ? " copy" : " copies"),
                    encoder(Family::Mz700, copies, kAxis), c, 24});
  }
  // Resampled as a user would.
  for (const auto& [from, to] : {std::pair{96000, 44100}, std::pair{44100, 8000}}) {
    Condition c;
    c.RecordedRate = from;
    c.Rate = to;
    rows.push_back({"resampled " + std::to_string(from) + " to " + std::to_string(to) + ", 1 KB, 1 copy",
                    encoder(Family::Mz700, 1, kAxis), c, 18});
  }
  {
    Condition c;
    c.Clip = 4;
    rows.push_back(
        {"clipped, level x4 past full scale, 1 KB, 1 copy", encoder(Family::Mz700, 1, kAxis), c, 18});
  }
  {
    Condition c;
    c.PrintThroughDb = -15;
    rows.push_back(
        {"print-through -15 dB 2 s before, 1 KB, 1 copy", encoder(Family::Mz700, 1, kAxis), c, 18});
  }
  return rows;
}

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  bool list = false;
  std::optional<double> explain;
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::string> filters;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--list") == 0) {
      list = true;
    } else if (std::strcmp(argv[i], "--seeds") == 0 && hasValue) {
      seeds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--first-seed") == 0 && hasValue) {
      firstSeed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--jobs") == 0 && hasValue) {
      jobs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--explain") == 0 && hasValue) {
      explain = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--rows") == 0 && hasValue) {
      std::stringstream names(argv[++i]);
      for (std::string name; std::getline(names, name, ',');) filters.push_back(name);
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--seeds N] [--first-seed S] [--jobs N] [--quick] [--rows TEXT[,TEXT]] [--list] "
          "[--explain SNR]\n",
          argv[0]);
      return 2;
    }
  }
  std::vector<Row> rows;
  for (Row& row : Rows()) {
    const bool wanted =
        filters.empty() || std::any_of(filters.begin(), filters.end(), [&](const std::string& f) {
          return row.Name.find(f) != std::string::npos;
        });
    if (wanted) rows.push_back(std::move(row));
  }
  if (list) {
    for (const Row& row : rows) std::printf("%s\n", row.Name.c_str());
    return 0;
  }
  if (explain) {
    for (const Row& row : rows) {
      std::printf("%s at %.2f dB\n", row.Name.c_str(), *explain);
      Explain(row.MakeTape(), row.Channel, *explain);
    }
    return 0;
  }

  const auto start = std::chrono::steady_clock::now();
  const double step = quick ? 1.0 : 0.5;
  std::vector<RowResult> results(rows.size());
  {
    Pool pool(jobs);
    std::vector<std::thread> walkers;
    std::mutex printing;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      walkers.emplace_back([&, r] {
        results[r] = Walk(pool, rows[r], step);
        std::lock_guard lock(printing);
        std::printf("  %-52s %-10s %s\n", rows[r].Name.c_str(), results[r].Limit.c_str(),
                    results[r].Detail.c_str());
        std::fflush(stdout);
      });
    }
    for (std::thread& w : walkers) w.join();
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("\nseeds %u to %u, pass = 9 in 10 exact, steps of %.2f dB\n\n", firstSeed,
              firstSeed + static_cast<std::uint32_t>(seeds) - 1, step);
  std::printf("| condition | limit | falsely verified |\n|---|---|---|\n");
  for (std::size_t r = 0; r < rows.size(); ++r)
    std::printf("| %s | %s | %d |\n", rows[r].Name.c_str(), results[r].Limit.c_str(),
                results[r].FalseVerified);
  std::printf("\nfalsely verified, all points: %d\n", falseVerified.load());
  std::printf("wall time %.0f s, CPU %.0f s (sox %.0f s) on %d threads\n", wall, CpuSeconds(RUSAGE_SELF),
              CpuSeconds(RUSAGE_CHILDREN), jobs);
  return falseVerified == 0 ? 0 : 1;
}
