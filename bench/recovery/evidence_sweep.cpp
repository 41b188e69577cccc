// The evidence sweep: tapes spoilt where the checksum, a count of 1 bits, cannot see it, and
// what the scan says each program rests on. Kinds: splices (the second copy, or the first,
// of another body or header, or of the same bytes with two swapped), count-keeping moves (a
// long pulse moved past the next start bit in one copy, or in the only copy) with noise, an
// MP3 round trip at 32 to 64 kbps, resampling to 8 kHz, and the second copy mostly silent or
// hit by a burst. Each seed draws its kind and its spoiling, so a seed names one tape for
// good. A wrong image (or block) reported as `copies-agree` is the fault this looks for; a
// wrong one reported as `one-copy` is counted apart (nothing can see such damage in one copy,
// but the report must say the program rests on one), as is a tape of one copy reported as
// anything but `one-copy` or `repaired`. Each seed also draws the tape's timing: our MZ-700
// or MZ-80B/2000 pulses, or the independent encoder's (MZ-700 pulses of its own halves, each
// copy closed by two longs, the second copy without its first start bit); `--timing mz700`
// keeps to ours of the MZ-700, as the sweep first was. Prints a table by kind and one by
// timing; exits 1 on any fault.
//
//   build/bench/recovery/tapirex_evidence_sweep [--seeds 3000] [--first-seed 0] [--jobs N]
//                                               [--timing all|mz700]
//                                               [--rule NAME=VALUE ...] [--rules]

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cassette_channel.h"
#include "copy_damage.h"
#include "recovery/scan.h"
#include "rule_options.h"
#include "sharp_tape.h"
#include "tape_channel.h"

namespace {

using tapirex::recovery::EvidenceLevel;
using tapirex::recovery::ScanRecording;
using tapirex::recovery::ScanResult;
using tapirex::recovery::TapeProgram;
using namespace tapirex::testing;
using tapirex::bench::ThroughSox;

enum Kind { kSplice, kMove, kOneCopyMove, kMp3, kResample8k, kSecondCopyLost, kKinds };
const char* const kKindNames[kKinds] = {"splice",         "count-keeping move", "move in the only copy",
                                        "MP3 32-64 kbps", "resampled to 8 kHz", "copy 2 silent/burst"};

enum Timing { kOurMz700, kOurMz80B, kIndependent, kTimings };
const char* const kTimingNames[kTimings] = {"ours, MZ-700", "ours, MZ-80B/2000", "independent, MZ-700"};

// The independent encoder's pulses as its recording at 44.1 kHz has them: halves of 11 and
// 10 samples for a short, 21 and 20 for a long, the longer half first.
constexpr tapirex::tape::FamilyTiming kIndependentTiming{{11e6 / 44100, 10e6 / 44100},
                                                         {21e6 / 44100, 20e6 / 44100}};

struct Outcome {
  int Kind = 0;
  int Timing = kOurMz700;
  bool Exact = false;              // one program, verified, the image
  bool WrongCopiesAgree = false;   // a wrong image or block reported as copies-agree
  bool WrongOneCopy = false;       // a wrong image verified on one copy's checksum
  bool WrongRepaired = false;      // a wrong image verified as repaired
  bool OneCopyOverstated = false;  // a tape of one copy reported as confirmed by two
  std::array<int, 6> Evidence{};   // programs found, by evidence
  std::string Note;
};

std::vector<std::uint8_t> Join(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::vector<std::uint8_t> all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

Outcome RunSeed(std::uint32_t seed, bool allTimings) {
  std::mt19937 random(seed * 2654435761u + 7u);
  Outcome outcome;
  outcome.Kind = static_cast<int>(seed % kKinds);
  // Drawn apart, so that with MZ-700 timing alone a seed's tape is what it always was.
  outcome.Timing = allTimings ? static_cast<int>(std::mt19937(seed * 40503u + 11u)() % kTimings) : kOurMz700;
  const std::size_t bodyBytes = 128 + random() % 384;
  const std::vector<std::uint8_t> body = PseudoRandomBytes(bodyBytes, seed + 1);
  const std::vector<std::uint8_t> header = HeaderBytes({'E', 'V', static_cast<std::uint8_t>('A' + seed % 26)},
                                                       static_cast<std::uint16_t>(bodyBytes));
  std::vector<bool> headerPulses[2] = {PulsesOf(header), PulsesOf(header)};
  std::vector<bool> bodyPulses[2] = {PulsesOf(body), PulsesOf(body)};
  // The images the tape holds: the program, and for a splice the other copy's.
  std::vector<std::vector<std::uint8_t>> truths = {Join(header, body)};
  bool copiesDiffer = false;  // the copies hold other bytes: none may be confirmed by both
  bool oneCopy = false;
  Channel channel;
  channel.Rate = std::array{22050, 44100, 48000}[random() % 3];
  channel.Seed = seed;
  channel.SnrDb = 20 + static_cast<double>(random() % 21);
  int outRate = channel.Rate;
  int mp3Kbps = 0;
  const bool inHeader = random() % 3 == 0;
  const int copy = static_cast<int>(random() % 2);
  switch (outcome.Kind) {
    case kSplice: {
      copiesDiffer = true;
      std::vector<std::uint8_t> other;
      const int how = static_cast<int>(random() % 3);
      if (inHeader) {
        other = header;
        const std::size_t from = 24 + random() % 60;
        for (std::size_t i = from; i < std::min<std::size_t>(128, from + (how == 0 ? 80 : 2)); ++i)
          other[i] = static_cast<std::uint8_t>(random());
        if (how == 2) std::swap(other[1], other[2]);
      } else if (how == 0) {
        other = PseudoRandomBytes(bodyBytes, seed + 100000);
      } else {
        other = body;
        const std::size_t a = random() % bodyBytes;
        std::size_t b = (a + 1 + random() % 6) % bodyBytes;
        while (other[b] == other[a]) b = (b + 1) % bodyBytes;
        std::swap(other[a], other[b]);
      }
      (inHeader ? headerPulses : bodyPulses)[copy] = PulsesOf(other);
      truths.push_back(inHeader ? Join(other, body) : Join(header, other));
      channel.SnrDb += 10;
      break;
    }
    case kMove:
      (inHeader ? headerPulses : bodyPulses)[copy] =
          MoveALong((inHeader ? headerPulses : bodyPulses)[copy], random);
      break;
    case kOneCopyMove:
      oneCopy = true;
      for (auto* pulses : {&headerPulses[1], &bodyPulses[1]}) pulses->clear();
      if (random() % 4 != 0)
        (inHeader ? headerPulses : bodyPulses)[0] =
            MoveALong((inHeader ? headerPulses : bodyPulses)[0], random);
      break;
    case kMp3:
      channel.Rate = 44100;
      outRate = 44100;
      mp3Kbps = std::array{32, 40, 48, 56, 64}[random() % 5];
      channel.SnrDb = 18 + static_cast<double>(random() % 27);
      break;
    case kResample8k:
      channel.Rate = 44100;
      outRate = 8000;
      channel.SnrDb = 18 + static_cast<double>(random() % 27);
      break;
    case kSecondCopyLost: break;
  }
  SharpTape tape = outcome.Timing == kOurMz80B ? SharpTape(tapirex::tape::Family::Mz80B)
                   : outcome.Timing == kIndependent
                       ? SharpTape(tapirex::tape::Family::Mz700, kIndependentTiming)
                       : SharpTape();
  // The same band limit beside the pulses: higher for the MZ-80B's shorter ones.
  channel.LowPassHertz *=
      tapirex::tape::TimingOf(tapirex::tape::Family::Mz700).Short.PeriodMicros() /
      (outcome.Timing == kOurMz80B ? tapirex::tape::TimingOf(tapirex::tape::Family::Mz80B)
                                   : tapirex::tape::TimingOf(tapirex::tape::Family::Mz700))
          .Short.PeriodMicros();
  if (outcome.Timing == kIndependent)
    for (auto* pulses : {headerPulses, bodyPulses}) {
      pulses[0].push_back(true);
      if (pulses[1].empty()) continue;
      pulses[1].erase(pulses[1].begin());
      pulses[1].push_back(true);
    }
  BlockOfPulses(tape, true, headerPulses[0], headerPulses[1]);
  BlockOfPulses(tape, false, bodyPulses[0], bodyPulses[1]);
  std::vector<float> samples = Play(tape, channel);
  if (outcome.Kind == kSecondCopyLost) {
    // Where the body's second copy lies: scanned clean first.
    const ScanResult clean = ScanRecording(
        Play(tape, Channel{.Rate = channel.Rate, .LowPassHertz = channel.LowPassHertz}), channel.Rate);
    if (!clean.Programs.empty() && clean.Programs[0].Body && clean.Programs[0].Body->Place.SecondCopy) {
      const auto span = *clean.Programs[0].Body->Place.SecondCopy;
      const double length = span.End - span.Start;
      const bool silent = random() % 2 == 0;
      const auto from = static_cast<std::size_t>(span.Start + (silent ? 0 : length * (random() % 60) / 100));
      const auto to =
          std::min(samples.size(), static_cast<std::size_t>(from + length * (silent ? 0.67 : 0.2)));
      std::uniform_real_distribution<float> noise(-1, 1);
      for (std::size_t i = from; i < to; ++i) samples[i] = silent ? 0.0f : noise(random);
    }
  }
  if (mp3Kbps > 0 || outRate != channel.Rate) samples = ThroughSox(samples, channel.Rate, outRate, mp3Kbps);
  const ScanResult scan = ScanRecording(samples, outRate);

  const auto isTruth = [&](const std::vector<std::uint8_t>& image) {
    return std::find(truths.begin(), truths.end(), image) != truths.end();
  };
  for (const TapeProgram& program : scan.Programs) {
    const EvidenceLevel evidence = program.Evidence();
    ++outcome.Evidence[static_cast<std::size_t>(evidence)];
    const std::vector<std::uint8_t> image = program.Image();
    if (evidence == EvidenceLevel::CopiesAgree && (copiesDiffer || !isTruth(image)))
      outcome.WrongCopiesAgree = true;
    for (const auto* block : {&program.Header, &program.Body}) {
      if (!*block || (*block)->Evidence != EvidenceLevel::CopiesAgree) continue;
      const bool isHeader = block == &program.Header;
      const bool right =
          std::any_of(truths.begin(), truths.end(), [&](const std::vector<std::uint8_t>& truth) {
            const auto split = truth.begin() + 128;
            return isHeader ? std::equal(truth.begin(), split, (*block)->Data.begin(), (*block)->Data.end())
                            : std::equal(split, truth.end(), (*block)->Data.begin(), (*block)->Data.end());
          });
      if (!right) outcome.WrongCopiesAgree = true;
    }
    if (program.Verified() && !isTruth(image) && evidence == EvidenceLevel::OneCopy)
      outcome.WrongOneCopy = true;
    if (program.Verified() && !isTruth(image) && evidence == EvidenceLevel::Repaired)
      outcome.WrongRepaired = true;
    if (oneCopy && program.Verified() && evidence != EvidenceLevel::OneCopy &&
        evidence != EvidenceLevel::Repaired)
      outcome.OneCopyOverstated = true;
  }
  outcome.Exact =
      scan.Programs.size() == 1 && scan.Programs[0].Verified() && scan.Programs[0].Image() == truths[0];
  if (outcome.WrongCopiesAgree || outcome.OneCopyOverstated)
    outcome.Note = "seed " + std::to_string(seed) + " " + kKindNames[outcome.Kind] + ", " +
                   kTimingNames[outcome.Timing] + " rate " + std::to_string(channel.Rate) + "->" +
                   std::to_string(outRate) + " mp3 " + std::to_string(mp3Kbps) + " snr " +
                   std::to_string(channel.SnrDb);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int done = tapirex::bench::TakeRuleOptions(argc, argv); done >= 0) return done;
  std::uint32_t seeds = 3000;
  std::uint32_t first = 0;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  bool allTimings = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seeds") == 0) seeds = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--first-seed") == 0) first = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--jobs") == 0)
      jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
    if (std::strcmp(argv[i], "--timing") == 0) allTimings = std::strcmp(argv[i + 1], "mz700") != 0;
  }
  std::vector<Outcome> outcomes(seeds);
  std::atomic<std::uint32_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < jobs; ++j)
    threads.emplace_back([&] {
      for (std::uint32_t i; (i = next++) < seeds;) outcomes[i] = RunSeed(first + i, allTimings);
    });
  for (std::thread& thread : threads) thread.join();

  struct Row {
    int Runs = 0, Exact = 0, WrongCopiesAgree = 0, WrongOneCopy = 0, WrongRepaired = 0, Overstated = 0;
    std::array<int, 6> Evidence{};
    void Add(const Outcome& outcome) {
      ++Runs;
      Exact += outcome.Exact;
      WrongCopiesAgree += outcome.WrongCopiesAgree;
      WrongOneCopy += outcome.WrongOneCopy;
      WrongRepaired += outcome.WrongRepaired;
      Overstated += outcome.OneCopyOverstated;
      for (std::size_t e = 0; e < 6; ++e) Evidence[e] += outcome.Evidence[e];
    }
  };
  std::array<Row, kKinds> rows{};
  std::array<Row, kTimings> timingRows{};
  std::array<std::array<Row, kTimings>, kKinds> cells{};
  int faults = 0;
  for (const Outcome& outcome : outcomes) {
    const auto kind = static_cast<std::size_t>(outcome.Kind);
    const auto timing = static_cast<std::size_t>(outcome.Timing);
    rows[kind].Add(outcome);
    timingRows[timing].Add(outcome);
    cells[kind][timing].Add(outcome);
    if (!outcome.Note.empty()) {
      std::printf("FAULT %s\n", outcome.Note.c_str());
      ++faults;
    }
  }
  const auto print = [](const char* name, const Row& row) {
    std::printf("%-34s %5d %6d %13d %13d %13d %10d  %d %d %d %d %d %d\n", name, row.Runs, row.Exact,
                row.WrongCopiesAgree, row.WrongOneCopy, row.WrongRepaired, row.Overstated, row.Evidence[0],
                row.Evidence[1], row.Evidence[2], row.Evidence[3], row.Evidence[4], row.Evidence[5]);
  };
  std::printf(
      "%-34s %5s %6s %13s %13s %13s %10s  programs: copies-agree one-copy repaired ambiguous damaged "
      "missing\n",
      "kind", "runs", "exact", "wrong 2-copy", "wrong 1-copy", "wrong repair", "overstated");
  for (int k = 0; k < kKinds; ++k) print(kKindNames[k], rows[static_cast<std::size_t>(k)]);
  for (int t = 0; t < kTimings; ++t) print(kTimingNames[t], timingRows[static_cast<std::size_t>(t)]);
  if (allTimings)
    for (int k = 0; k < kKinds; ++k)
      for (int t = 0; t < kTimings; ++t) {
        const std::string name = std::string(kKindNames[k]) + " / " + kTimingNames[t];
        print(name.c_str(), cells[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)]);
      }
  std::printf("%u runs, %d faults\n", seeds, faults);
  return faults > 0 ? 1 : 0;
}
