#include "recovery/scan.h"

#include <algorithm>
#include <array>
#include <limits>
#include <thread>

#include "recovery/block_finder.h"
#include "recovery/block_reader.h"
#include "recovery/parallel_tasks.h"
#include "recovery/reading_order.h"
#include "recovery/recovery_rules.h"
#include "recovery/tape_blocks.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// The blocks of one program as they lie on the tape: a header and the body right after
// it, or either on its own.
struct ProgramBlocks {
  const TapeBlock* Header = nullptr;
  const TapeBlock* Body = nullptr;
};

std::vector<ProgramBlocks> GroupIntoPrograms(const std::vector<TapeBlock>& blocks) {
  std::vector<ProgramBlocks> programs;
  for (const TapeBlock& block : blocks) {
    if (block.Location().Kind == BlockKind::Header)
      programs.push_back({&block, nullptr});
    else if (!programs.empty() && programs.back().Header != nullptr && programs.back().Body == nullptr)
      programs.back().Body = &block;
    else
      programs.push_back({nullptr, &block});
  }
  return programs;
}

// How many pulses a program's blocks lie over, up to where the next block
// begins: about how long reading them takes.
std::size_t PulsesSpanned(const ProgramBlocks& blocks) {
  std::size_t pulses = 0;
  for (const TapeBlock* block : {blocks.Header, blocks.Body})
    if (block != nullptr) pulses += block->Location().SearchEnd - block->Location().LeaderStart;
  return pulses;
}

// Reads a program's blocks, each from its readings in turn (ReadingsOf); a body's length
// comes from the header before it.
TapeProgram ReadProgram(const RecordingSamples& samples, int sampleRate,
                        const std::array<PulseTrain, 2>& trains, const ProgramBlocks& blocks) {
  const auto read = [&](const TapeBlock& block, ExpectedLength length) {
    return ReadBlockInTurn(samples, sampleRate, trains, block, length, ReadingsOf(block));
  };
  TapeProgram program;
  ExpectedLength bodyLength;
  if (blocks.Header != nullptr) {
    program.Header = read(*blocks.Header, {kHeaderBytes, true});
    if (program.Header->Verified() && !PlausibleHeader(program.Header->Data)) {
      // Read as the tape holds it, but no machine writes such a header: the
      // attribute and the name are what is in doubt.
      BlockResult& header = *program.Header;
      header.Status = BlockStatus::Failed;
      header.DamagedOffsets.clear();
      for (std::size_t b = kAttributeOffset; b < kNameOffset + kNameLength; ++b)
        header.DamagedOffsets.push_back(b);
      header.FailurePosition = header.Place.FirstCopy.Start;
      header.DamagedSpans = {header.Place.FirstCopy};
    }
    program.Fields = ParseHeader(program.Header->Data);
    bodyLength = {program.Fields.Size, program.Header->Verified()};
  }
  if (blocks.Body != nullptr) program.Body = read(*blocks.Body, bodyLength);
  program.Inverted = program.Header ? program.Header->Inverted : program.Body->Inverted;
  return program;
}

// The polarity most of the tape was read in: that of most verified blocks, then of most
// blocks.
std::size_t MostlyRead(const std::vector<TapeProgram>& programs) {
  std::array<std::pair<int, int>, 2> counts{};
  for (const TapeProgram& program : programs)
    for (const auto* block : {&program.Header, &program.Body}) {
      if (!*block) continue;
      auto& count = counts[(*block)->Inverted ? kFalling : kRising];
      if ((*block)->Verified()) ++count.first;
      ++count.second;
    }
  return counts[kFalling] > counts[kRising] ? kFalling : kRising;
}

// Whether every block of `blocks` was found in `polarity` alone.
bool FoundOnlyIn(const ProgramBlocks& blocks, std::size_t polarity) {
  for (const TapeBlock* block : {blocks.Header, blocks.Body})
    if (block != nullptr && (block->Other() || block->First != polarity)) return false;
  return true;
}

// About the share of a scan's time the edge search takes; reading the blocks takes the rest.
constexpr double kEdgeSearchShare = 0.8;
// The block search's share, after the edges': a step the bar always shows, whichever threads
// read the blocks.
constexpr double kReadingFrom = kEdgeSearchShare + 0.02;

// The samples a program's blocks lie over, from its first leader to the end of its last copy.
SampleSpan ProgramSpan(const TapeProgram& program) {
  SampleSpan span{std::numeric_limits<double>::infinity(), 0};
  for (const auto* block : {&program.Header, &program.Body}) {
    if (!*block) continue;
    const BlockPlace& place = (*block)->Place;
    span.Start = std::min(span.Start, (*block)->StartPosition);
    span.End = std::max(span.End, place.SecondCopy ? place.SecondCopy->End : place.FirstCopy.End);
  }
  return span;
}

bool EchoOf(const TapeProgram& echo, const TapeProgram& next, int sampleRate) {
  if (echo.Verified() || !next.Verified() || !echo.Header ||
      echo.Header->Data.size() != next.Header->Data.size())
    return false;
  const double ahead = ProgramSpan(next).Start - ProgramSpan(echo).Start;
  if (ahead <= 0 || ahead > Rules().Program.EchoSeconds * sampleRate) return false;
  std::size_t unlike = 0;
  for (std::size_t b = 0; b < echo.Header->Data.size(); ++b)
    if (echo.Header->Data[b] != next.Header->Data[b]) ++unlike;
  return static_cast<double>(unlike) <=
         Rules().Program.EchoUnlikeShare * static_cast<double>(echo.Header->Data.size());
}

// The programs in tape order without the echoes print-through made of the programs after them.
std::vector<TapeProgram> WithoutEchoes(std::vector<TapeProgram> programs, int sampleRate) {
  std::vector<TapeProgram> kept;
  for (std::size_t i = 0; i < programs.size(); ++i)
    if (i + 1 >= programs.size() || !EchoOf(programs[i], programs[i + 1], sampleRate))
      kept.push_back(std::move(programs[i]));
  return kept;
}

template <typename Sample>
ScanResult Scan(std::span<const Sample> samples, int sampleRate, const ProgressCallback& progress,
                const std::atomic<bool>* stop) {
  const ScopedStopFlag stopScope(stop);
  ScanResult result;
  result.SampleRate = sampleRate > 0 ? sampleRate : Rules().Program.AssumedSampleRate;
  const auto tell = [&progress](double done) {
    ThrowIfStopped();
    if (progress) progress(done);
  };
  const EdgeTimes edges =
      FindEdges(samples, result.SampleRate, [&tell](double done) { tell(done * kEdgeSearchShare); });
  // A pulse starts high on one polarity and low on the other: the blocks are looked for in
  // both, and each is read in the polarity its mark says first, in the other only where
  // that does not verify it. The programs are read side by side; they share nothing but
  // the edges and the blocks found, which none changes.
  const std::array<PulseTrain, 2> trains{PulseTrain(edges.Rising), PulseTrain(edges.Falling)};
  std::array<std::vector<BlockLocation>, 2> blocks;
  RunInParallel(
      2, [&](std::size_t polarity) { blocks[polarity] = FindBlocks(trains[polarity], result.SampleRate); });
  const std::vector<TapeBlock> tapeBlocks = MergePolarities(trains, blocks);
  const std::vector<ProgramBlocks> found = GroupIntoPrograms(tapeBlocks);
  std::vector<TapeProgram> programs(found.size());
  // The programs that span the most pulses first, so that no long one is left to the end.
  std::vector<std::size_t> order(found.size());
  std::vector<std::size_t> pulses(found.size());
  std::size_t totalPulses = 0;
  for (std::size_t p = 0; p < found.size(); ++p) {
    order[p] = p;
    pulses[p] = PulsesSpanned(found[p]);
    totalPulses += pulses[p];
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return pulses[a] > pulses[b]; });
  // The reading told in pulses done, on the caller's thread only.
  const RecordingSamples recording = samples;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<std::size_t> pulsesDone{0};
  tell(kReadingFrom);
  RunInParallel(order.size(), [&](std::size_t t) {
    const std::size_t p = order[t];
    programs[p] = ReadProgram(recording, result.SampleRate, trains, found[p]);
    const std::size_t done = pulsesDone += pulses[p];
    if (std::this_thread::get_id() == caller && totalPulses > 0)
      tell(kReadingFrom + (1 - kReadingFrom) * static_cast<double>(done) / static_cast<double>(totalPulses));
  });
  tell(1);
  // A program found in the polarity the rest of the tape was not read in, and only there,
  // counts only when it verifies: noise makes blocks in either polarity now and then.
  const std::size_t mostly = MostlyRead(programs);
  std::vector<TapeProgram> kept;
  for (std::size_t p = 0; p < programs.size(); ++p)
    if (programs[p].Verified() || !FoundOnlyIn(found[p], 1 - mostly)) kept.push_back(std::move(programs[p]));
  std::stable_sort(kept.begin(), kept.end(), [](const TapeProgram& a, const TapeProgram& b) {
    return ProgramSpan(a).Start < ProgramSpan(b).Start;
  });
  result.Inverted = mostly == kFalling;
  result.Programs = WithoutEchoes(std::move(kept), result.SampleRate);
  return result;
}

}  // namespace

bool ScanResult::Succeeded() const {
  return !Programs.empty() &&
         std::all_of(Programs.begin(), Programs.end(), [](const TapeProgram& p) { return p.Verified(); });
}

ScanResult ScanRecording(std::span<const float> samples, int sampleRate, const ProgressCallback& progress,
                         const std::atomic<bool>* stop) {
  return Scan(samples, sampleRate, progress, stop);
}

ScanResult ScanRecording(std::span<const std::uint8_t> samples, int sampleRate,
                         const ProgressCallback& progress, const std::atomic<bool>* stop) {
  return Scan(samples, sampleRate, progress, stop);
}

bool BlockInverted(const ScanResult&, const BlockResult& block) { return block.Inverted; }

}  // namespace tapirex::recovery
