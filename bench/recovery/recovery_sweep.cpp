// The recovery sweep: how far the scan reads a 4 KB program at real-machine timing through
// noise (after a 3.5 kHz low-pass), flutter, dropouts and a very low level, with one copy
// and with two full copies. Prints one table; `--quick` runs fewer points. Each point runs
// seeds 1 to 5 and passes with 4 of them exact; `--seeds N --first-seed S` runs other seeds
// (pass: four fifths of them), to see how far the figures hold beyond the usual five.
//
//   build/bench/recovery/tapirex_recovery_sweep [--quick] [--seeds 24 --first-seed 100]
//       [--rule NAME=VALUE ...] [--rules]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recovery_sweep.h"
#include "rule_options.h"

namespace {

using tapirex::testing::Channel;
using tapirex::testing::PointResult;
using tapirex::testing::RunSweepPoint;
using tapirex::testing::SweepProgram;

int seeds = 5;
std::uint32_t firstSeed = 1;

// Four of five seeds exact, or as large a share of more.
bool Passes(const PointResult& result) { return 5 * result.Exact >= 4 * result.Runs; }

int falseVerified = 0;

PointResult Run(const SweepProgram& program, int copies, const Channel& channel) {
  const PointResult result = RunSweepPoint(program, copies, channel, seeds, firstSeed);
  falseVerified += result.FalseVerified;
  return result;
}

// The lowest SNR from which every higher point passes, walking down in `step` dB.
double SnrLimit(const SweepProgram& program, int copies, double from, double to, double step) {
  double limit = from + step;
  for (double snr = from; snr >= to - 1e-9; snr -= step) {
    Channel channel;
    channel.SnrDb = snr;
    const PointResult result = Run(program, copies, channel);
    std::printf("  %d cop%s, %5.2f dB: %d of %d exact, %d falsely verified\n", copies,
                copies == 1 ? "y" : "ies", snr, result.Exact, result.Runs, result.FalseVerified);
    std::fflush(stdout);
    if (!Passes(result)) break;
    limit = snr;
  }
  return limit;
}

std::string Mark(const PointResult& result) {
  return std::to_string(result.Exact) + "/" + std::to_string(result.Runs) +
         (Passes(result) ? " pass" : " FAIL");
}

}  // namespace

int main(int argc, char** argv) {
  if (const int done = tapirex::bench::TakeRuleOptions(argc, argv); done >= 0) return done;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--seeds") == 0 && hasValue) {
      seeds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--first-seed") == 0 && hasValue) {
      firstSeed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--seeds N] [--first-seed S] [--rule NAME=VALUE] [--rules]\n",
                   argv[0]);
      return 2;
    }
  }
  const double step = quick ? 1.0 : 0.25;
  const SweepProgram program = tapirex::testing::MakeSweepProgram();

  std::printf("noise after a 3.5 kHz low-pass, 44100/s, seeds %u to %u, pass = 4 in 5 exact\n", firstSeed,
              firstSeed + static_cast<std::uint32_t>(seeds) - 1);
  const double one = SnrLimit(program, 1, 12, 4, step);
  const double two = SnrLimit(program, 2, 10, 2, step);

  std::printf("other axes\n");
  std::vector<std::pair<std::string, PointResult>> rows;
  for (const double depth : {0.2, 0.3, 0.35}) {
    Channel channel;
    channel.FlutterDepth = depth;
    channel.SnrDb = 30;
    rows.push_back(
        {"flutter +-" + std::to_string(static_cast<int>(depth * 100)) + "% at 8 Hz, 30 dB, one copy",
         Run(program, 1, channel)});
  }
  for (const int copy : {1, 2}) {
    Channel channel;
    channel.DropoutSeconds = 1;
    channel.DropoutStart =
        (copy == 1 ? program.BodyCopy1Seconds : program.BodyCopy2Seconds) + program.BodyCopySeconds / 2;
    channel.SnrDb = 20;
    rows.push_back({"1 s dropout in copy " + std::to_string(copy) + ", 20 dB", Run(program, 2, channel)});
  }
  {
    // From the last hundredth of the first copy over the gap into the second.
    Channel channel;
    channel.DropoutSeconds = 1;
    channel.DropoutStart = program.BodyCopy1Seconds + program.BodyCopySeconds * 0.99;
    channel.SnrDb = 20;
    rows.push_back({"1 s dropout over the gap, 20 dB", Run(program, 2, channel)});
  }
  {
    Channel channel;
    channel.Peak = 0.001;
    channel.Bits = 16;
    channel.SnrDb = 30;
    rows.push_back({"16-bit at 0.1% of full scale, 30 dB, one copy", Run(program, 1, channel)});
  }
  for (const auto& [name, result] : rows) std::printf("  %-48s %s\n", name.c_str(), Mark(result).c_str());

  std::printf("\n| copies | scan limit | ideal |\n|---|---|---|\n");
  std::printf("| one | %.2f dB | 6.7 dB |\n| two | %.2f dB | 3.9 dB |\n", one, two);
  std::printf("falsely verified, all points: %d\n", falseVerified);
  return falseVerified == 0 ? 0 : 1;
}
