// Fixture recordings spoilt in the test the ways a tape is spoilt (silences, bursts of
// garbage, flipped sample bits, pieces cut out, a recording that stops early): whatever
// the scan calls verified must be exactly the image, and the scan may succeed only when
// every program on the tape is verified and exact.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fixture_tape.h"
#include "recovery/scan.h"
#include "tape/format.h"

namespace tapirex::recovery {
namespace {

using testing::FixtureTape;
using testing::LoadedTape;
using testing::LoadFixtureTape;

#ifdef TAPIREX_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

enum class Damage {
  Silence,   // the centre level
  Burst,     // random samples
  BitFlips,  // one random bit flipped in every fourth sample
  Cut,       // samples removed, the two sides joined
  Stop,      // the recording ends here
  Inverted,  // turned upside down about the centre
};

struct Spoil {
  Damage Kind = Damage::Silence;
  std::size_t At = 0;  // sample index
  std::size_t Length = 0;
};

// The centre level, a random sample and a sample with one random bit flipped, for 8-bit
// samples and for full-resolution ones (whose bits are taken as 16-bit steps).
std::uint8_t Centre(std::uint8_t) { return 0x80; }
float Centre(float) { return 0.0f; }
std::uint8_t Inverse(std::uint8_t v) { return static_cast<std::uint8_t>(255 - v); }
float Inverse(float v) { return -v; }
std::uint8_t RandomSample(std::uint8_t, std::mt19937& random) { return static_cast<std::uint8_t>(random()); }
float RandomSample(float, std::mt19937& random) {
  return std::uniform_real_distribution<float>(-1, 1)(random);
}
std::uint8_t FlipABit(std::uint8_t v, std::mt19937& random) {
  return static_cast<std::uint8_t>(v ^ (1u << (random() % 8)));
}
float FlipABit(float v, std::mt19937& random) {
  const auto steps = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
  return static_cast<float>(static_cast<std::int16_t>(steps ^ (1 << (random() % 16)))) / 32767;
}

template <typename Sample>
void Apply(std::vector<Sample>& samples, const Spoil& spoil, std::mt19937& random) {
  const std::size_t at = std::min(spoil.At, samples.size());
  const std::size_t end = std::min(samples.size(), at + spoil.Length);
  const auto first = samples.begin() + static_cast<std::ptrdiff_t>(at);
  const auto last = samples.begin() + static_cast<std::ptrdiff_t>(end);
  switch (spoil.Kind) {
    case Damage::Silence: std::fill(first, last, Centre(Sample{})); break;
    case Damage::Burst:
      for (auto it = first; it != last; ++it) *it = RandomSample(Sample{}, random);
      break;
    case Damage::BitFlips:
      for (std::size_t i = at; i < end; i += 4) samples[i] = FlipABit(samples[i], random);
      break;
    case Damage::Cut: samples.erase(first, last); break;
    case Damage::Stop: samples.erase(first, samples.end()); break;
    case Damage::Inverted:
      for (auto it = first; it != last; ++it) *it = Inverse(*it);
      break;
  }
}

const char* Name(Damage kind) {
  switch (kind) {
    case Damage::Silence: return "silence";
    case Damage::Burst: return "burst";
    case Damage::BitFlips: return "bit flips";
    case Damage::Cut: return "cut";
    case Damage::Stop: return "stop";
    case Damage::Inverted: return "inverted";
  }
  return "?";
}

std::string Describe(const std::vector<Spoil>& spoils) {
  std::string text;
  for (const Spoil& spoil : spoils)
    text += std::string(Name(spoil.Kind)) + " at " + std::to_string(spoil.At) + " for " +
            std::to_string(spoil.Length) + "; ";
  return text;
}

// Whether `scan` keeps its promise: every verified program exact, and success only with
// every program of the tape present, verified and exact. A recording that `stopped` early
// may have lost the last programs whole, leader and all: nothing of them is left to miss.
::testing::AssertionResult KeepsItsWord(const LoadedTape& tape, const ScanResult& scan,
                                        bool stopped = false) {
  // A block called verified or repaired is the tape's own, even where the rest of its
  // program failed.
  const auto isPartOfAnImage = [&tape](const std::vector<std::uint8_t>& data, std::size_t offset) {
    return std::any_of(tape.Images.begin(), tape.Images.end(), [&](const std::vector<std::uint8_t>& image) {
      const std::size_t end = offset == 0 ? tape::kHeaderLength : image.size();
      return end <= image.size() && data.size() == end - offset &&
             std::equal(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    });
  };
  for (std::size_t i = 0; i < scan.Programs.size(); ++i) {
    const TapeProgram& program = scan.Programs[i];
    if (program.Header && program.Header->Verified() && !isPartOfAnImage(program.Header->Data, 0))
      return ::testing::AssertionFailure() << "program " << i << ": the header is verified but not exact";
    if (program.Body && program.Body->Verified() && !isPartOfAnImage(program.Body->Data, tape::kHeaderLength))
      return ::testing::AssertionFailure() << "program " << i << ": the body is verified but not exact";
    if (!program.Verified()) continue;
    if (std::find(tape.Images.begin(), tape.Images.end(), program.Image()) == tape.Images.end())
      return ::testing::AssertionFailure() << "program " << i << " is verified but not exact";
  }
  if (!scan.Succeeded()) return ::testing::AssertionSuccess();
  if (stopped ? scan.Programs.size() > tape.Images.size() : scan.Programs.size() != tape.Images.size())
    return ::testing::AssertionFailure()
           << "succeeded with " << scan.Programs.size() << " programs of " << tape.Images.size();
  for (std::size_t i = 0; i < scan.Programs.size(); ++i)
    if (scan.Programs[i].Image() != tape.Images[i])
      return ::testing::AssertionFailure() << "succeeded, but program " << i << " is not the tape's";
  return ::testing::AssertionSuccess();
}
template <typename Sample>
::testing::AssertionResult KeepsItsWord(const LoadedTape& tape, const std::vector<Sample>& samples,
                                        bool stopped = false) {
  return KeepsItsWord(tape, ScanRecording(samples, tape.Rate), stopped);
}

// How many blocks `scan` called verified or repaired.
int VerifiedBlocks(const ScanResult& scan) {
  int verified = 0;
  for (const TapeProgram& program : scan.Programs)
    for (const auto* block : {&program.Header, &program.Body})
      if (*block && (*block)->Verified()) ++verified;
  return verified;
}

// A spoilt recording's scan at either resolution: the promise kept, and then whether it
// gave every image.
template <typename Sample>
bool GivesEveryImage(const LoadedTape& tape, const std::vector<Sample>& samples, bool stopped,
                     const std::string& what) {
  const ScanResult scan = ScanRecording(samples, tape.Rate);
  EXPECT_TRUE(KeepsItsWord(tape, scan, stopped)) << what;
  return scan.Succeeded();
}

// A fixture with how many of its spoilt recordings the scan still reads whole, at least:
// what it reads today less a margin of two, so that a change that reads less fails here
// even while it stays safe.
struct DamageTable {
  FixtureTape Tape;
  int LeastWhole = 0;      // of the 8-bit recordings
  int LeastWholeFull = 0;  // at full resolution
};

void PrintTo(const DamageTable& table, std::ostream* os) { *os << table.Tape.Recording; }

class DamagedRecordingTest : public ::testing::TestWithParam<DamageTable> {};

// Spoils at random places (fixed seeds) in the part of the recording that holds blocks,
// each kind at lengths from a few samples to a good part of a second.
TEST_P(DamagedRecordingTest, VerifiedMeansExact) {
  const LoadedTape tape = LoadFixtureTape(GetParam().Tape);
  ASSERT_FALSE(tape.Samples.empty());
  for (const auto& image : tape.Images) ASSERT_FALSE(image.empty());
  ASSERT_EQ(tape.FullSamples.size(), tape.Samples.size());
  // Unspoilt, every image: a scan that verifies nothing keeps its word trivially.
  ASSERT_TRUE(GivesEveryImage(tape, tape.Samples, false, "8 bits, unspoilt"));
  ASSERT_TRUE(GivesEveryImage(tape, tape.FullSamples, false, "full resolution, unspoilt"));

  constexpr int kCases = 60;
  // Under the sanitizers, which scan ten times slower, every sixth case: each still holds
  // the scan to its word there, and the normal build counts all of them against the table.
  constexpr int kStride = kSanitized ? 6 : 1;
  const std::size_t lengths[] = {3, 16, 120, 366, static_cast<std::size_t>(tape.Rate / 4)};
  const Damage kinds[] = {Damage::Silence, Damage::Burst, Damage::BitFlips, Damage::Cut, Damage::Stop};
  std::mt19937 random(7);
  int verifiedExact = 0;
  int fullVerifiedExact = 0;
  for (int c = 0; c < kCases; ++c) {
    std::vector<Spoil> spoils;
    const int count = 1 + static_cast<int>(random() % 2);
    for (int s = 0; s < count; ++s) {
      Spoil spoil;
      spoil.Kind = kinds[random() % std::size(kinds)];
      if (spoil.Kind == Damage::Stop && s + 1 < count) spoil.Kind = Damage::Silence;
      spoil.At = random() % tape.Samples.size();
      spoil.Length = lengths[random() % std::size(lengths)];
      spoils.push_back(spoil);
    }
    // Later spoils first, so that a cut does not move the place of another.
    std::sort(spoils.begin(), spoils.end(), [](const Spoil& a, const Spoil& b) { return a.At > b.At; });
    // The same spoils on both views of the recording.
    std::mt19937 contents(random());
    std::vector<std::uint8_t> samples = tape.Samples;
    for (const Spoil& spoil : spoils) Apply(samples, spoil, contents);
    std::vector<float> fullSamples = tape.FullSamples;
    for (const Spoil& spoil : spoils) Apply(fullSamples, spoil, contents);
    const bool stopped = std::any_of(spoils.begin(), spoils.end(),
                                     [](const Spoil& spoil) { return spoil.Kind == Damage::Stop; });
    if (c % kStride != 0) continue;
    if (GivesEveryImage(tape, samples, stopped, "8 bits: " + Describe(spoils))) ++verifiedExact;
    if (GivesEveryImage(tape, fullSamples, stopped, "full resolution: " + Describe(spoils)))
      ++fullVerifiedExact;
  }
  std::printf("%s: %d (8 bits) and %d (full resolution) of %d spoilt recordings still give every image\n",
              GetParam().Tape.Recording.c_str(), verifiedExact, fullVerifiedExact, kCases / kStride);
  if (kStride > 1) return;
  EXPECT_GE(verifiedExact, GetParam().LeastWhole);
  EXPECT_GE(fullVerifiedExact, GetParam().LeastWholeFull);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedRecordingTest,
    // clang-format off
    ::testing::Values(DamageTable{{"hello_u8_22k.wav", {"hello.mzf"}},                          47, 47},
                      DamageTable{{"hello_noisy.wav", {"hello.mzf"}},                           46, 47},
                      DamageTable{{"two_programs.wav", {"basic.mzf", "zeros.mzf"}},             47, 47},
                      DamageTable{{"thirdparty/ram-check.wav", {"thirdparty/ram-check.mzt"}},   45, 45},
                      DamageTable{{"mzf2wav/conv_clean_44k_s16.wav", {"mzf2wav/screen_demo.mzf"}}, 41, 43},
                      DamageTable{{"mzf2wav/conv_noisy_snr11.wav", {"mzf2wav/screen_demo.mzf"}},   41, 42},
                      DamageTable{{"mzf2wav/fast_clean_22k_u8.wav", {"mzf2wav/screen_demo.mzf"}},  21, 23}),
    // clang-format on
    [](const auto& info) { return testing::FixtureCaseName(info.param.Tape); });

// The tape's recording at 8 bits and at full resolution, spoilt at the same `places`.
struct SpoiltRecording {
  std::vector<std::uint8_t> Samples;
  std::vector<float> FullSamples;
};
SpoiltRecording SpoiltAt(const LoadedTape& tape, const std::vector<Spoil>& places) {
  SpoiltRecording spoilt{tape.Samples, tape.FullSamples};
  std::mt19937 unused(1);
  for (const Spoil& place : places) {
    Apply(spoilt.Samples, place, unused);
    Apply(spoilt.FullSamples, place, unused);
  }
  return spoilt;
}

struct InversionCase {
  FixtureTape Tape;
  std::vector<Spoil> Places;  // of Damage::Inverted
  int LeastVerified = 0;      // blocks the scan still verifies
};

void PrintTo(const InversionCase& c, std::ostream* os) {
  *os << c.Tape.Recording << ": " << Describe(c.Places);
}

class InvertedSamplesTest : public ::testing::TestWithParam<InversionCase> {};

// A few samples turned upside down (a click) move an edge, or add two: the pulses on both
// sides of it change together, one longer, one shorter, and the bits they carry can turn
// both ways at once, which the count of 1 bits cannot see. Each of these damages once
// gave a wrong image called verified.
TEST_P(InvertedSamplesTest, NeverVerifyAWrongImage) {
  const LoadedTape tape = LoadFixtureTape(GetParam().Tape);
  ASSERT_FALSE(tape.Samples.empty());
  const SpoiltRecording spoilt = SpoiltAt(tape, GetParam().Places);
  const ScanResult scan = ScanRecording(spoilt.Samples, tape.Rate);
  const ScanResult fullScan = ScanRecording(spoilt.FullSamples, tape.Rate);
  EXPECT_TRUE(KeepsItsWord(tape, scan)) << "8 bits";
  EXPECT_TRUE(KeepsItsWord(tape, fullScan)) << "full resolution";
  // The program is still found, whether it verifies or not.
  EXPECT_EQ(scan.Programs.size(), tape.Images.size());
  // The blocks the damage missed still verify.
  EXPECT_GE(VerifiedBlocks(scan), GetParam().LeastVerified) << "8 bits";
  EXPECT_GE(VerifiedBlocks(fullScan), GetParam().LeastVerified) << "full resolution";
}

Spoil InvertedAt(std::size_t at, std::size_t length) { return {Damage::Inverted, at, length}; }

INSTANTIATE_TEST_SUITE_P(
    Places, InvertedSamplesTest,
    ::testing::Values(
        // Two neighbouring bits swapped: an edge moved between a long and a short pulse.
        InversionCase{
            {"thirdparty/sd_bas_mz2000.wav", {"thirdparty/sd_bas_mz2000.mzt"}}, {InvertedAt(324958, 7)}, 1},
        InversionCase{
            {"thirdparty/sd_bas_mz2000.wav", {"thirdparty/sd_bas_mz2000.mzt"}}, {InvertedAt(359890, 7)}, 1},
        InversionCase{
            {"thirdparty/sd_bas_mz2000.wav", {"thirdparty/sd_bas_mz2000.mzt"}}, {InvertedAt(380301, 8)}, 1},
        InversionCase{
            {"mzf2wav/fast_clean_22k_u8.wav", {"mzf2wav/screen_demo.mzf"}}, {InvertedAt(280581, 8)}, 1},
        // The same where only the first copy holds the byte (the second is half a copy).
        InversionCase{{"hello_noisy.wav", {"hello.mzf"}}, {InvertedAt(430558, 8)}, 1},
        InversionCase{{"hello_inverted.wav", {"hello.mzf"}}, {InvertedAt(440439, 8)}, 1},
        InversionCase{{"hello_u8_22k.wav", {"hello.mzf"}}, {InvertedAt(428466, 5)}, 1},
        // A pulse split in two in the first copy, whose misread byte looked sure, and a
        // second place the checksum then balanced against the other copy.
        InversionCase{{"hello_noisy.wav", {"hello.mzf"}}, {InvertedAt(449102, 7), InvertedAt(408631, 6)}, 2},
        // A short pulse's second half turned: the edges see one long stretch, the
        // shapes a long and a short pulse where a short and a long were.
        InversionCase{
            {"mzf2wav/fast_clean_22k_u8.wav", {"mzf2wav/screen_demo.mzf"}}, {InvertedAt(323460, 5)}, 1},
        InversionCase{
            {"mzf2wav/fast_clean_22k_u8.wav", {"mzf2wav/screen_demo.mzf"}}, {InvertedAt(214111, 8)}, 1},
        InversionCase{
            {"mzf2wav/fast_clean_22k_u8.wav", {"mzf2wav/screen_demo.mzf"}}, {InvertedAt(330166, 8)}, 1},
        InversionCase{
            {"mzf2wav/fast_clean_22k_u8.wav", {"mzf2wav/screen_demo.mzf"}}, {InvertedAt(319633, 7)}, 1},
        // Copies that surely differ at one byte, and a weak misreading elsewhere that
        // the wrong copy's value there balances.
        InversionCase{{"two_programs.wav", {"basic.mzf", "zeros.mzf"}},
                      {InvertedAt(774894, 7), InvertedAt(591457, 8)},
                      3},
        // Clicks the likeliest sequence reads as clean pulses in the other order, where
        // only the first copy holds the byte: one makes a long pulse too short, the
        // other leaves a short one far off its template over a few samples.
        InversionCase{{"two_programs.wav", {"basic.mzf", "zeros.mzf"}}, {InvertedAt(621295, 8)}, 3},
        InversionCase{{"two_programs.wav", {"basic.mzf", "zeros.mzf"}}, {InvertedAt(620294, 8)}, 3}),
    [](const auto& info) {
      return testing::FixtureCaseName(info.param.Tape) + "_At" + std::to_string(info.param.Places[0].At);
    });

// Two short silences in the body: HELLO's header still reads, the body does not.
TEST(DamagedRecording, SilencesInTheBodyDoNotMakeAPhantomProgram) {
  const LoadedTape tape = LoadFixtureTape({"hello_u8_22k.wav", {"hello.mzf"}});
  ASSERT_FALSE(tape.Samples.empty());
  std::vector<std::uint8_t> samples = tape.Samples;
  std::mt19937 random(1);
  // The places as byte offsets in the file, whose samples follow a 44-byte header.
  Apply(samples, {Damage::Silence, 411284 - 44, 366}, random);
  Apply(samples, {Damage::Silence, 450021 - 44, 16}, random);
  EXPECT_TRUE(KeepsItsWord(tape, samples));
  const ScanResult scan = ScanRecording(samples, tape.Rate);
  ASSERT_FALSE(scan.Programs.empty());
  ASSERT_TRUE(scan.Programs[0].Header);
  EXPECT_TRUE(scan.Programs[0].Header->Verified());
  EXPECT_EQ(scan.Programs[0].Header->Data,
            std::vector<std::uint8_t>(tape.Images[0].begin(), tape.Images[0].begin() + 128));
}

// A silence of 50 samples inside a frame: the edges after it are cut afresh, the pulse over
// it is far too long, and the next ones can turn with margins that look sure. A repair of
// the weakest bit once made the body's checksum pass with a wrong byte (the header, hit by
// another silence, failed, so only the body's status said it).
TEST(DamagedRecording, SilenceInAFrameLeavesNoRepairStanding) {
  const LoadedTape tape = LoadFixtureTape({"mzf2wav/fast_clean_22k_u8.wav", {"mzf2wav/screen_demo.mzf"}});
  ASSERT_FALSE(tape.Samples.empty());
  const SpoiltRecording spoilt = SpoiltAt(
      tape, {{Damage::Silence, 54581, 16}, {Damage::Silence, 198242, 50}, {Damage::Silence, 81343, 200}});
  EXPECT_TRUE(KeepsItsWord(tape, spoilt.Samples)) << "8 bits";
  EXPECT_TRUE(KeepsItsWord(tape, spoilt.FullSamples)) << "full resolution";
}

}  // namespace
}  // namespace tapirex::recovery
