#include "recovery/stage_trace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "recovery/block_finder.h"
#include "recovery/copy_finder.h"
#include "recovery/edge_finder.h"
#include "recovery/frame_reader.h"
#include "recovery/recovery_rules.h"
#include "recovery/scan.h"
#include "recovery/scan_report.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// FNV-1a over 64 bits.
class Hash {
 public:
  void Add(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      state_ ^= (value >> (8 * i)) & 0xFF;
      state_ *= 0x100000001B3ull;
    }
  }
  std::uint64_t Value() const { return state_; }

 private:
  std::uint64_t state_ = 0xCBF29CE484222325ull;
};

// Periods and margins are hashed to a few decimals: enough to show any change of a stage,
// coarse enough for every build of the same code to agree.
std::int64_t Rounded(double value, double steps) { return std::llround(value * steps); }

[[gnu::format(printf, 2, 3)]] void Line(std::string& text, const char* format, ...) {
  char line[256];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  text += line;
  text += '\n';
}

void DescribePulses(std::string& text, const char* name, const PulseTrain& train) {
  Hash hash;
  std::vector<double> periods;
  for (std::size_t k = 0; k < train.Count(); ++k) {
    periods.push_back(train.Period(k));
    hash.Add(static_cast<std::uint64_t>(Rounded(train.Period(k), 100)));
  }
  double median = 0;
  if (!periods.empty()) {
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2),
                     periods.end());
    median = periods[periods.size() / 2];
  }
  Line(text, "pulses %s: %zu, median period %.1f, hash %016llx", name, train.Count(), median,
       static_cast<unsigned long long>(hash.Value()));
}

void DescribeCopy(std::string& text, const char* name, std::size_t start, const CopyFrames& copy) {
  Hash bytes;
  Hash margins;
  std::size_t slipped = 0;
  std::size_t weak = 0;
  float least = copy.Frames.empty() ? 0.0f : 4.0f;
  for (const Frame& frame : copy.Frames) {
    bytes.Add(frame.Value);
    margins.Add(static_cast<std::uint64_t>(Rounded(frame.Start, 100)));
    for (const float bit : frame.Bits) margins.Add(static_cast<std::uint64_t>(Rounded(bit, 100)));
    if (frame.Slipped) ++slipped;
    if (frame.Margin() < Rules().Verdict.WeakMargin) ++weak;
    least = std::min(least, frame.Margin());
  }
  Line(text,
       "  %s from pulse %zu to %zu: %zu frames, %d segments, %zu slipped, %zu weak, least margin %.2f%s",
       name, start, copy.End, copy.Frames.size(), copy.Segments, slipped, weak, static_cast<double>(least),
       copy.EndsAtGap ? ", ends at a gap" : "");
  Line(text, "    bytes %016llx, margins %016llx", static_cast<unsigned long long>(bytes.Value()),
       static_cast<unsigned long long>(margins.Value()));
}

void DescribeBlocks(std::string& text, const char* name, const PulseTrain& train, int sampleRate) {
  const std::vector<BlockLocation> blocks = FindBlocks(train, sampleRate);
  Line(text, "blocks %s: %zu", name, blocks.size());
  for (const BlockLocation& block : blocks) {
    Line(text, "- %s %s, leader from pulse %zu (%d pulses), mark %d + %d, data from pulse %zu",
         block.Kind == BlockKind::Header ? "header" : "body", FamilyText(block.Family).c_str(),
         block.LeaderStart, block.LeaderPulses, block.MarkLongs, block.MarkShorts, block.DataStart);
    Line(text, "  timing short %.2f long %.2f, mean short %.2f long %.2f", block.Timing.Short,
         block.Timing.Long, block.MeanTiming.Short, block.MeanTiming.Long);
    // Read as the block reader first reads it: a header's length is known, a body's not.
    const bool header = block.Kind == BlockKind::Header;
    const std::size_t frames = header ? kHeaderBytes + kChecksumBytes : kMaxBodyBytes + kChecksumBytes + 1;
    const std::size_t firstStart = FirstCopyStart(train, block);
    const CopyFrames first =
        ReadCopyFrames(train, firstStart, block.SearchEnd, block.Timing, frames, header, CopyRole::First);
    DescribeCopy(text, "copy 1", firstStart, first);
    const auto second = SecondCopyStart(train, block, first);
    if (!second) {
      Line(text, "  copy 2 not found");
      continue;
    }
    const CopyFrames secondFrames =
        ReadCopyFrames(train, second->Start, block.SearchEnd, block.MeanTiming, frames, header,
                       second->BeginningLost ? CopyRole::SecondBeginningLost : CopyRole::Second);
    DescribeCopy(text, second->BeginningLost ? "copy 2 (beginning lost)" : "copy 2", second->Start,
                 secondFrames);
  }
}

// The reading a block stands on, when it is not its edges'.
std::string ReadingText(PulseReading reading) {
  switch (reading) {
    case PulseReading::Edges: return "";
    case PulseReading::Shapes: return ", read from the shapes";
    case PulseReading::Sequence: return ", read as the likeliest sequence";
    case PulseReading::EqualisedShapes: return ", read from the shapes, equalised";
    case PulseReading::EqualisedSequence: return ", read as the likeliest sequence, equalised";
  }
  return "";
}

void DescribeBlockResult(std::string& text, const char* name, const BlockResult& block) {
  Hash data;
  for (const std::uint8_t byte : block.Data) data.Add(byte);
  Line(text, "  %s: %s from %s%s, %zu bytes %016llx, %d copies, %zu differ, %zu in doubt", name,
       StatusText(block).c_str(), SourceText(block.Source).c_str(), ReadingText(block.Reading).c_str(),
       block.Data.size(), static_cast<unsigned long long>(data.Value()), block.Copies, block.CopiesDiffer,
       block.DamagedOffsets.size());
}

}  // namespace

std::string DescribeStages(std::span<const float> samples, int sampleRate) {
  std::string text;
  const int rate = sampleRate > 0 ? sampleRate : Rules().Program.AssumedSampleRate;
  Line(text, "samples %zu at %d per second", samples.size(), rate);
  const EdgeTimes edges = FindEdges(samples, rate);
  const std::array<PulseTrain, 2> trains{PulseTrain(edges.Rising), PulseTrain(edges.Falling)};
  const char* names[2] = {"rising", "falling"};
  for (std::size_t polarity = 0; polarity < 2; ++polarity)
    DescribePulses(text, names[polarity], trains[polarity]);
  for (std::size_t polarity = 0; polarity < 2; ++polarity)
    DescribeBlocks(text, names[polarity], trains[polarity], rate);
  const ScanResult scan = ScanRecording(samples, rate);
  Line(text, "verdict: %zu programs, %s, %s", scan.Programs.size(), PolarityText(scan.Inverted).c_str(),
       scan.Succeeded() ? "succeeded" : "failed");
  for (std::size_t i = 0; i < scan.Programs.size(); ++i) {
    const TapeProgram& program = scan.Programs[i];
    Line(text, "program %zu: %s", i + 1, program.Verified() ? "verified" : "not verified");
    if (program.Header) DescribeBlockResult(text, "header", *program.Header);
    if (program.Body) DescribeBlockResult(text, "body", *program.Body);
  }
  return text;
}

}  // namespace tapirex::recovery
