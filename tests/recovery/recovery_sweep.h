#pragma once

// One point of the recovery sweep: a 4 KB program at real-machine timing, written with one
// copy or two full copies, played through a spoilt channel with several noise seeds, and
// scanned. A point passes when enough seeds give the image byte for byte; anything the
// scan calls verified that is not byte-exact is counted apart, since it must never happen.

#include <cstdint>
#include <future>
#include <vector>

#include "recovery/scan.h"
#include "sharp_tape.h"
#include "tape_channel.h"

namespace tapirex::testing {

struct SweepProgram {
  std::vector<std::uint8_t> Image;  // 128-byte header, then the body
  SharpTape OneCopy;
  SharpTape TwoCopies;
  // Tape seconds where each copy of the body's frames begins in TwoCopies, and how long
  // one copy lasts: where a dropout in either copy goes.
  double BodyCopy1Seconds = 0;
  double BodyCopy2Seconds = 0;
  double BodyCopySeconds = 0;
};

inline SweepProgram MakeSweepProgram(std::size_t bodyBytes = 4096) {
  SweepProgram program;
  const std::vector<std::uint8_t> body = PseudoRandomBytes(bodyBytes, 12345);
  const std::vector<std::uint8_t> header =
      HeaderBytes({'S', 'W', 'E', 'E', 'P'}, static_cast<std::uint16_t>(bodyBytes));
  program.Image = header;
  program.Image.insert(program.Image.end(), body.begin(), body.end());
  program.OneCopy.Block(header, true, 1).Block(body, false, 1);
  program.TwoCopies.Block(header, true).Block(body, false);

  // The same pulses as TwoCopies up to each point of interest.
  SharpTape upToCopy1;
  upToCopy1.Block(header, true).Shorts(1000).Longs(20).Shorts(20).Longs(1);
  SharpTape upToCopy2 = upToCopy1;
  upToCopy2.Frames(body).Longs(1).Shorts(256);
  program.BodyCopy1Seconds = TapeSeconds(upToCopy1);
  program.BodyCopy2Seconds = TapeSeconds(upToCopy2);
  program.BodyCopySeconds = program.BodyCopy2Seconds - program.BodyCopy1Seconds;
  return program;
}

struct ScanOutcome {
  bool Exact = false;     // one program, verified, byte for byte
  int FalseVerified = 0;  // blocks or programs called verified whose bytes are wrong
};

inline ScanOutcome ScanThroughChannel(const SweepProgram& program, int copies, const Channel& channel) {
  const std::vector<float> samples = Play(copies == 1 ? program.OneCopy : program.TwoCopies, channel);
  const recovery::ScanResult scan = recovery::ScanRecording(samples, channel.Rate);
  ScanOutcome outcome;
  const std::vector<std::uint8_t> header(program.Image.begin(), program.Image.begin() + 128);
  const std::vector<std::uint8_t> body(program.Image.begin() + 128, program.Image.end());
  for (const recovery::TapeProgram& found : scan.Programs) {
    if (found.Header && found.Header->Verified() && found.Header->Data != header) ++outcome.FalseVerified;
    if (found.Body && found.Body->Verified() && found.Body->Data != body) ++outcome.FalseVerified;
    if (found.Verified() && found.Image() != program.Image) ++outcome.FalseVerified;
  }
  outcome.Exact =
      scan.Programs.size() == 1 && scan.Programs[0].Verified() && scan.Programs[0].Image() == program.Image;
  return outcome;
}

struct PointResult {
  int Exact = 0;
  int Runs = 0;
  int FalseVerified = 0;
};

// Runs the point once per seed from `firstSeed` on, in parallel.
inline PointResult RunSweepPoint(const SweepProgram& program, int copies, Channel channel, int seeds,
                                 std::uint32_t firstSeed = 1) {
  std::vector<std::future<ScanOutcome>> runs;
  for (int s = 0; s < seeds; ++s) {
    channel.Seed = firstSeed + static_cast<std::uint32_t>(s);
    runs.push_back(std::async(std::launch::async, [&program, copies, channel] {
      return ScanThroughChannel(program, copies, channel);
    }));
  }
  PointResult result;
  for (auto& run : runs) {
    const ScanOutcome outcome = run.get();
    result.Exact += outcome.Exact ? 1 : 0;
    result.FalseVerified += outcome.FalseVerified;
    ++result.Runs;
  }
  return result;
}

}  // namespace tapirex::testing
