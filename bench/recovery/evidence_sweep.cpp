// The evidence sweep: tapes spoilt where the checksum, a count of 1 bits, cannot see it, and
// what the scan says each program rests on. Kinds: splices (the second copy, or the first,
// of another body or header, or of the same bytes with two swapped), count-keeping moves (a
// long pulse moved past the next start bit in one copy, or in the only copy) with noise, an
// MP3 round trip at 32 to 64 kbps, resampling to 8 kHz, and the second copy mostly silent or
// hit by a burst. Each seed draws its kind and its spoiling, so a seed names one tape for
// good. A wrong image (or block) reported as `copies-agree` is the fault this looks for; a
// wrong one reported as `one-copy` is counted apart (nothing can see such damage in one copy,
// but the report must say the program rests on one), as is a tape of one copy reported as
// anything but `one-copy` or `repaired`. Prints a table by kind; exits 1 on any fault.
//
//   build/bench/recovery/tapirex_evidence_sweep [--seeds 3000] [--first-seed 0] [--jobs N]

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

struct Outcome {
  int Kind = 0;
  bool Exact = false;              // one program, verified, the image
  bool WrongCopiesAgree = false;   // a wrong image or block reported as copies-agree
  bool WrongOneCopy = false;       // a wrong image verified on one copy's checksum
  bool OneCopyOverstated = false;  // a tape of one copy reported as confirmed by two
  std::array<int, 6> Evidence{};   // programs found, by evidence
  std::string Note;
};

std::vector<std::uint8_t> Join(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::vector<std::uint8_t> all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

Outcome RunSeed(std::uint32_t seed) {
  std::mt19937 random(seed * 2654435761u + 7u);
  Outcome outcome;
  outcome.Kind = static_cast<int>(seed % kKinds);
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
  SharpTape tape;
  BlockOfPulses(tape, true, headerPulses[0], headerPulses[1]);
  BlockOfPulses(tape, false, bodyPulses[0], bodyPulses[1]);
  std::vector<float> samples = Play(tape, channel);
  if (outcome.Kind == kSecondCopyLost) {
    // Where the body's second copy lies: scanned clean first.
    const ScanResult clean = ScanRecording(Play(tape, Channel{.Rate = channel.Rate}), channel.Rate);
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
    if (oneCopy && program.Verified() && evidence != EvidenceLevel::OneCopy &&
        evidence != EvidenceLevel::Repaired)
      outcome.OneCopyOverstated = true;
  }
  outcome.Exact =
      scan.Programs.size() == 1 && scan.Programs[0].Verified() && scan.Programs[0].Image() == truths[0];
  if (outcome.WrongCopiesAgree || outcome.OneCopyOverstated)
    outcome.Note = "seed " + std::to_string(seed) + " " + kKindNames[outcome.Kind] + " rate " +
                   std::to_string(channel.Rate) + "->" + std::to_string(outRate) + " mp3 " +
                   std::to_string(mp3Kbps) + " snr " + std::to_string(channel.SnrDb);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t seeds = 3000;
  std::uint32_t first = 0;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seeds") == 0) seeds = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--first-seed") == 0) first = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--jobs") == 0)
      jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
  }
  std::vector<Outcome> outcomes(seeds);
  std::atomic<std::uint32_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < jobs; ++j)
    threads.emplace_back([&] {
      for (std::uint32_t i; (i = next++) < seeds;) outcomes[i] = RunSeed(first + i);
    });
  for (std::thread& thread : threads) thread.join();

  struct Row {
    int Runs = 0, Exact = 0, WrongCopiesAgree = 0, WrongOneCopy = 0, Overstated = 0;
    std::array<int, 6> Evidence{};
  };
  std::array<Row, kKinds> rows{};
  int faults = 0;
  for (const Outcome& outcome : outcomes) {
    Row& row = rows[static_cast<std::size_t>(outcome.Kind)];
    ++row.Runs;
    row.Exact += outcome.Exact;
    row.WrongCopiesAgree += outcome.WrongCopiesAgree;
    row.WrongOneCopy += outcome.WrongOneCopy;
    row.Overstated += outcome.OneCopyOverstated;
    for (std::size_t e = 0; e < 6; ++e) row.Evidence[e] += outcome.Evidence[e];
    if (!outcome.Note.empty()) {
      std::printf("FAULT %s\n", outcome.Note.c_str());
      ++faults;
    }
  }
  std::printf(
      "%-24s %5s %6s %13s %13s %10s  programs: copies-agree one-copy repaired ambiguous damaged missing\n",
      "kind", "runs", "exact", "wrong 2-copy", "wrong 1-copy", "overstated");
  for (int k = 0; k < kKinds; ++k) {
    const Row& row = rows[static_cast<std::size_t>(k)];
    std::printf("%-24s %5d %6d %13d %13d %10d  %d %d %d %d %d %d\n", kKindNames[k], row.Runs, row.Exact,
                row.WrongCopiesAgree, row.WrongOneCopy, row.Overstated, row.Evidence[0], row.Evidence[1],
                row.Evidence[2], row.Evidence[3], row.Evidence[4], row.Evidence[5]);
  }
  std::printf("%u runs, %d faults\n", seeds, faults);
  return faults > 0 ? 1 : 0;
}
