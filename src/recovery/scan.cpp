#include "recovery/scan.h"

#include <algorithm>
#include <future>
#include <tuple>

#include "recovery/block_finder.h"
#include "recovery/block_reader.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// Reads every block of one polarity and pairs headers with the bodies that follow them.
std::vector<TapeProgram> ReadPrograms(const PulseTrain& train, int sampleRate) {
  std::vector<TapeProgram> programs;
  for (const BlockLocation& location : FindBlocks(train, sampleRate)) {
    if (location.Kind == BlockKind::Header) {
      TapeProgram program;
      program.Header = ReadBlock(train, location, {kHeaderBytes, true});
      if (program.Header->Verified() && !PlausibleHeader(program.Header->Data)) {
        // Read as the tape holds it, but no machine writes such a header: the attribute and
        // the name are what is in doubt.
        BlockResult& header = *program.Header;
        header.Status = BlockStatus::Failed;
        header.DamagedOffsets.clear();
        for (std::size_t b = kAttributeOffset; b < kNameOffset + kNameLength; ++b)
          header.DamagedOffsets.push_back(b);
        header.FailurePosition = header.Place.FirstCopy.Start;
        header.DamagedSpans = {header.Place.FirstCopy};
      }
      program.Fields = ParseHeader(program.Header->Data);
      programs.push_back(std::move(program));
      continue;
    }
    const bool awaitingBody = !programs.empty() && programs.back().Header && !programs.back().Body;
    ExpectedLength length;
    if (awaitingBody) length = {programs.back().Fields.Size, programs.back().Header->Verified()};
    BlockResult body = ReadBlock(train, location, length);
    if (awaitingBody) {
      programs.back().Body = std::move(body);
    } else {
      TapeProgram program;
      program.Body = std::move(body);
      programs.push_back(std::move(program));
    }
  }
  return programs;
}

// How well a polarity read the tape: verified programs first, then verified blocks, then
// blocks found at all.
std::tuple<int, int, int> Score(const std::vector<TapeProgram>& programs) {
  int programsVerified = 0;
  int verified = 0;
  int found = 0;
  for (const TapeProgram& program : programs) {
    if (program.Verified()) ++programsVerified;
    for (const auto* block : {&program.Header, &program.Body}) {
      if (!*block) continue;
      ++found;
      if ((*block)->Verified()) ++verified;
    }
  }
  return {programsVerified, verified, found};
}

template <typename Sample>
ScanResult Scan(std::span<const Sample> samples, int sampleRate, const ProgressCallback& progress) {
  ScanResult result;
  result.SampleRate = sampleRate > 0 ? sampleRate : kAssumedSampleRate;
  const EdgeTimes edges = FindEdges(samples, result.SampleRate, progress);
  // A pulse starts high on one polarity and low on the other; read both, each on its own
  // thread (they share nothing but the edges, which neither changes), keep the better.
  auto risingRead = std::async(std::launch::async, [&edges, &result] {
    return ReadPrograms(PulseTrain(edges.Rising), result.SampleRate);
  });
  std::vector<TapeProgram> falling = ReadPrograms(PulseTrain(edges.Falling), result.SampleRate);
  std::vector<TapeProgram> rising = risingRead.get();
  if (Score(falling) > Score(rising)) {
    result.Inverted = true;
    result.Programs = std::move(falling);
  } else {
    result.Programs = std::move(rising);
  }
  return result;
}

}  // namespace

bool ScanResult::Succeeded() const {
  return !Programs.empty() &&
         std::all_of(Programs.begin(), Programs.end(), [](const TapeProgram& p) { return p.Verified(); });
}

ScanResult ScanRecording(std::span<const float> samples, int sampleRate, const ProgressCallback& progress) {
  return Scan(samples, sampleRate, progress);
}

ScanResult ScanRecording(std::span<const std::uint8_t> samples, int sampleRate,
                         const ProgressCallback& progress) {
  return Scan(samples, sampleRate, progress);
}

}  // namespace tapirex::recovery
