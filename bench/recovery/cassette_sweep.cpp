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
//       [--quick] [--rows TEXT] [--list] [--explain SNR] [--rule NAME=VALUE ...] [--rules]
//
// `--rows` runs the rows whose name holds TEXT (several, separated by ';', since names
// hold commas); `--quick` walks in 1 dB steps; `--explain SNR` prints what the scan made of
// each seed of the chosen rows at that SNR. Rows run side by side and their seeds on
// `--jobs` threads (default: every core); the run ends with its wall time and CPU time.

#include <sys/resource.h>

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
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cassette_channel.h"
#include "recovery/scan.h"
#include "rule_options.h"
#include "tape/family.h"

namespace {

using tapirex::tape::Family;
using namespace tapirex::bench;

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
  if (const int done = tapirex::bench::TakeRuleOptions(argc, argv); done >= 0) return done;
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
      for (std::string name; std::getline(names, name, ';');) filters.push_back(name);
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--seeds N] [--first-seed S] [--jobs N] [--quick] [--rows TEXT[;TEXT]] [--list] "
          "[--explain SNR] [--rule NAME=VALUE] [--rules]\n",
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
