#include "recovery/scan.h"

#include <algorithm>
#include <array>
#include <limits>
#include <thread>
#include <tuple>

#include "recovery/block_finder.h"
#include "recovery/block_reader.h"
#include "recovery/parallel_tasks.h"
#include "recovery/pulse_reading.h"
#include "recovery/reading_order.h"
#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// The blocks of one program as FindBlocks lists them: a header and the body
// right after it, or either on its own.
struct ProgramBlocks {
  const BlockLocation* Header = nullptr;
  const BlockLocation* Body = nullptr;
};

std::vector<ProgramBlocks> GroupIntoPrograms(const std::vector<BlockLocation>& blocks) {
  std::vector<ProgramBlocks> programs;
  for (const BlockLocation& block : blocks) {
    if (block.Kind == BlockKind::Header)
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
  const BlockLocation& first = blocks.Header != nullptr ? *blocks.Header : *blocks.Body;
  const BlockLocation& last = blocks.Body != nullptr ? *blocks.Body : *blocks.Header;
  return last.SearchEnd - first.LeaderStart;
}

bool Overlap(const SampleSpan& a, const SampleSpan& b) { return a.Start < b.End && b.Start < a.End; }

// Reads a program's blocks in the polarity of `train`, each from `readings` in turn; a
// body's length comes from the header before it. Beyond the edges, a block is read again
// where the other polarity verified a block over its first copy (`verifiedElsewhere`) only
// when that could complete a program here, which the edges' reading `before` did not.
TapeProgram ReadProgram(const RecordingSamples& samples, int sampleRate, const PulseTrain& train,
                        bool highFirst, const ProgramBlocks& blocks, std::span<const PulseReading> readings,
                        const std::vector<SampleSpan>& verifiedElsewhere = {},
                        const TapeProgram* before = nullptr) {
  const auto read = [&](const BlockLocation& location, ExpectedLength length, bool completes) {
    return ReadBlockInTurn(samples, sampleRate, train, highFirst, location, length, readings,
                           completes ? std::span<const SampleSpan>() : verifiedElsewhere);
  };
  TapeProgram program;
  ExpectedLength bodyLength;
  if (blocks.Header != nullptr) {
    program.Header =
        read(*blocks.Header, {kHeaderBytes, true}, before && before->Body && before->Body->Verified());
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
  if (blocks.Body != nullptr)
    program.Body = read(*blocks.Body, bodyLength, program.Header && program.Header->Verified());
  return program;
}

// How well a polarity read the tape: verified programs first, then verified
// blocks, then blocks found at all.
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

// Whether every block of `program` that was found verified.
bool EveryBlockVerified(const TapeProgram& program) {
  return (!program.Header || program.Header->Verified()) && (!program.Body || program.Body->Verified());
}

// About the share of a scan's time the edge search takes; reading the blocks takes the rest.
constexpr double kEdgeSearchShare = 0.8;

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

// The first copies of the blocks in `programs` that verified.
std::vector<SampleSpan> VerifiedCopies(const std::vector<TapeProgram>& programs) {
  std::vector<SampleSpan> spans;
  for (const TapeProgram& program : programs)
    for (const auto* block : {&program.Header, &program.Body})
      if (*block && (*block)->Verified()) spans.push_back((*block)->Place.FirstCopy);
  return spans;
}

// The programs of the polarity that read the tape better, each one that polarity left
// unverified replaced by the other polarity's reading of the same stretch where that reads
// it better, and with the programs only the other polarity verified: a side may hold
// programs saved on decks of opposite polarity.
std::vector<TapeProgram> EachFromItsPolarity(std::vector<TapeProgram> kept, std::vector<TapeProgram> other) {
  std::vector<bool> used(other.size(), false);
  for (TapeProgram& program : kept) {
    if (program.Verified()) continue;
    const SampleSpan span = ProgramSpan(program);
    for (std::size_t i = 0; i < other.size(); ++i) {
      if (used[i] || !Overlap(span, ProgramSpan(other[i]))) continue;
      if (Score({other[i]}) > Score({program})) {
        std::swap(program, other[i]);
        used[i] = true;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < other.size(); ++i) {
    if (used[i] || !other[i].Verified()) continue;
    const SampleSpan span = ProgramSpan(other[i]);
    if (std::none_of(kept.begin(), kept.end(),
                     [&](const TapeProgram& p) { return Overlap(span, ProgramSpan(p)); }))
      kept.push_back(std::move(other[i]));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const TapeProgram& a, const TapeProgram& b) {
    return ProgramSpan(a).Start < ProgramSpan(b).Start;
  });
  return kept;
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
  // A pulse starts high on one polarity and low on the other: read both, keep
  // the better. The programs are read side by side, of both polarities at once;
  // they share nothing but the edges and the blocks found, which none changes.
  const std::array<PulseTrain, 2> trains{PulseTrain(edges.Rising), PulseTrain(edges.Falling)};
  std::array<std::vector<BlockLocation>, 2> blocks;
  RunInParallel(
      2, [&](std::size_t polarity) { blocks[polarity] = FindBlocks(trains[polarity], result.SampleRate); });
  std::array<std::vector<ProgramBlocks>, 2> found{GroupIntoPrograms(blocks[0]), GroupIntoPrograms(blocks[1])};
  std::array<std::vector<TapeProgram>, 2> programs{std::vector<TapeProgram>(found[0].size()),
                                                   std::vector<TapeProgram>(found[1].size())};
  // The programs that span the most pulses first, so that no long one is left
  // to the end.
  struct Task {
    std::size_t Polarity = 0;
    std::size_t Program = 0;
    std::size_t Pulses = 0;
  };
  std::vector<Task> tasks;
  for (std::size_t polarity = 0; polarity < 2; ++polarity)
    for (std::size_t program = 0; program < found[polarity].size(); ++program)
      tasks.push_back({polarity, program, PulsesSpanned(found[polarity][program])});
  std::stable_sort(tasks.begin(), tasks.end(),
                   [](const Task& a, const Task& b) { return a.Pulses > b.Pulses; });
  // The reading told in pulses done, on the caller's thread only; a second reading with the
  // shapes takes the last part of the bar.
  std::size_t totalPulses = 0;
  for (const Task& task : tasks) totalPulses += task.Pulses;
  const std::thread::id caller = std::this_thread::get_id();
  const RecordingSamples recording = samples;
  constexpr std::array kEdgesOnly{PulseReading::Edges};
  const auto readAll = [&](bool beyondEdges, double from, double to) {
    std::array<std::vector<SampleSpan>, 2> verified;
    if (beyondEdges)
      for (std::size_t polarity = 0; polarity < 2; ++polarity)
        verified[polarity] = VerifiedCopies(programs[1 - polarity]);
    std::atomic<std::size_t> pulsesDone{0};
    tell(from);
    RunInParallel(tasks.size(), [&](std::size_t t) {
      const Task& task = tasks[t];
      TapeProgram& read = programs[task.Polarity][task.Program];
      const ProgramBlocks& blocks = found[task.Polarity][task.Program];
      const bool highFirst = task.Polarity == 0;
      if (!beyondEdges)
        read =
            ReadProgram(recording, result.SampleRate, trains[task.Polarity], highFirst, blocks, kEdgesOnly);
      else if (!EveryBlockVerified(read))
        read = ReadProgram(recording, result.SampleRate, trains[task.Polarity], highFirst, blocks,
                           kReadingOrder, verified[task.Polarity], &read);
      const std::size_t done = pulsesDone += task.Pulses;
      if (std::this_thread::get_id() == caller && totalPulses > 0)
        tell(from + (to - from) * static_cast<double>(done) / static_cast<double>(totalPulses));
    });
    tell(to);
  };
  constexpr double kFirstReadingEnd = kEdgeSearchShare + (1 - kEdgeSearchShare) / 2;
  readAll(false, kEdgeSearchShare, kFirstReadingEnd);
  // Only when that leaves a block unverified are the programs holding one read
  // again, the shapes of such blocks too.
  const std::vector<TapeProgram>& better =
      Score(programs[1]) > Score(programs[0]) ? programs[1] : programs[0];
  if (!std::all_of(better.begin(), better.end(), EveryBlockVerified)) readAll(true, kFirstReadingEnd, 1);
  tell(1);
  const bool inverted = Score(programs[1]) > Score(programs[0]);
  for (TapeProgram& program : programs[1]) program.Inverted = true;
  result.Inverted = inverted;
  result.Programs = WithoutEchoes(
      EachFromItsPolarity(std::move(programs[inverted ? 1 : 0]), std::move(programs[inverted ? 0 : 1])),
      result.SampleRate);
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

bool BlockInverted(const ScanResult& scan, const BlockResult& block) {
  for (const TapeProgram& program : scan.Programs)
    if ((program.Header && &*program.Header == &block) || (program.Body && &*program.Body == &block))
      return program.Inverted;
  return scan.Inverted;
}

}  // namespace tapirex::recovery
