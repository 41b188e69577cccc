// The second copy as evidence: tapes whose copies hold other bytes (another recording over
// the block, a misreading that keeps the count of 1 bits) are never verified, and every
// verified block says whether the copies confirm it or its checksum alone does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "copy_damage.h"
#include "recovery/scan.h"
#include "recovery/sequence_detector.h"
#include "sharp_tape.h"
#include "tape_channel.h"

namespace tapirex::recovery {
namespace {

using testing::HeaderBytes;
using testing::PseudoRandomBytes;
using testing::SharpTape;

constexpr int kRate = 44100;
constexpr std::size_t kBodyBytes = 300;

const std::vector<std::uint8_t>& Body() {
  static const std::vector<std::uint8_t> body = PseudoRandomBytes(kBodyBytes, 7);
  return body;
}

const std::vector<std::uint8_t>& Header() {
  static const std::vector<std::uint8_t> header =
      HeaderBytes({'S', 'P', 'L', 'I', 'C', 'E'}, static_cast<std::uint16_t>(kBodyBytes));
  return header;
}

// A whole MZ-700 block whose copies hold `first` and `second`, each with its own checksum.
SharpTape& SplicedBlock(SharpTape& tape, bool header, const std::vector<std::uint8_t>& first,
                        const std::vector<std::uint8_t>& second) {
  return testing::BlockOfPulses(tape, header, testing::PulsesOf(first), testing::PulsesOf(second));
}

std::vector<std::uint8_t> OtherBody() { return PseudoRandomBytes(kBodyBytes, 99); }

// The body with two bytes of other values swapped: the same count of 1 bits.
std::vector<std::uint8_t> TwoBytesSwapped() {
  std::vector<std::uint8_t> body = Body();
  std::size_t other = 21;
  while (body[other] == body[10]) ++other;
  std::swap(body[10], body[other]);
  return body;
}

// 80 of the header's 128 bytes changed after its addresses (its own checksum goes with it).
std::vector<std::uint8_t> OtherHeader() {
  std::vector<std::uint8_t> header = Header();
  for (std::size_t i = 24; i < 104; ++i) header[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return header;
}

struct SpliceCase {
  std::string Name;
  bool InHeader;
  std::function<std::vector<std::uint8_t>()> First, Second;
  bool OtherRecording;  // copy 2 agrees with copy 1 in too few bytes to be the same block
};

void PrintTo(const SpliceCase& c, std::ostream* os) { *os << c.Name; }

class SpliceTest : public ::testing::TestWithParam<SpliceCase> {};

// Both copies pass their own checksums and hold other bytes: nothing says which is the
// program, so neither is verified, the copies' difference is reported and both are kept.
TEST_P(SpliceTest, TwoCopiesOfOtherBytesAreAmbiguous) {
  const SpliceCase& c = GetParam();
  const std::vector<std::uint8_t> first = c.First();
  const std::vector<std::uint8_t> second = c.Second();
  SharpTape tape;
  if (c.InHeader)
    SplicedBlock(tape, true, first, second).Block(Body(), false);
  else
    SplicedBlock(tape.Block(Header(), true), false, first, second);
  const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);

  ASSERT_EQ(scan.Programs.size(), 1u);
  const TapeProgram& program = scan.Programs[0];
  ASSERT_TRUE(program.Header && program.Body);
  const BlockResult& block = c.InHeader ? *program.Header : *program.Body;
  EXPECT_EQ(block.Status, BlockStatus::Failed);
  EXPECT_FALSE(program.Verified());
  EXPECT_EQ(block.Copies, 2);
  EXPECT_GT(block.CopiesDiffer, 0u);
  EXPECT_FALSE(program.DamagedImageOffsets().empty());
  EXPECT_EQ(block.Evidence, EvidenceLevel::Ambiguous);
  EXPECT_EQ(block.SecondCopyOther, c.OtherRecording);
  EXPECT_EQ(block.CopyData[0], first);
  EXPECT_EQ(block.CopyData[1], second);
  const auto images = program.CopyImages();
  ASSERT_TRUE(images);
  const auto imageOf = [&](const std::vector<std::uint8_t>& copy) {
    std::vector<std::uint8_t> image = c.InHeader ? copy : Header();
    const std::vector<std::uint8_t>& body = c.InHeader ? Body() : copy;
    image.insert(image.end(), body.begin(), body.end());
    return image;
  };
  EXPECT_EQ((*images)[0], imageOf(first));
  EXPECT_EQ((*images)[1], imageOf(second));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpliceTest,
    ::testing::Values(SpliceCase{"OtherBodyInCopy2", false, Body, OtherBody, true},
                      SpliceCase{"OtherBodyInCopy1", false, OtherBody, Body, true},
                      SpliceCase{"MostOfTheHeaderOtherInCopy2", true, Header, OtherHeader, true},
                      SpliceCase{"TwoBytesSwappedInCopy2", false, Body, TwoBytesSwapped, false}),
    [](const auto& info) { return info.param.Name; });

// What a verified block rests on, from tapes spoilt in their second copy (or written with
// one): the copies confirm it only where both were read whole.
struct EvidenceCase {
  std::string Name;
  int Copies;
  // Spoils the samples of the body's second copy (its span given), or nothing.
  std::function<void(std::vector<std::uint8_t>&, const SampleSpan&)> Spoil;
  BlockStatus Status;
  EvidenceLevel Evidence;
};

void PrintTo(const EvidenceCase& c, std::ostream* os) { *os << c.Name; }

void Untouched(std::vector<std::uint8_t>&, const SampleSpan&) {}

// The first two thirds of the span set to the centre level.
void MostlySilent(std::vector<std::uint8_t>& samples, const SampleSpan& span) {
  const auto from = static_cast<std::size_t>(span.Start);
  const auto to = static_cast<std::size_t>(span.Start + (span.End - span.Start) * 2 / 3);
  std::fill(samples.begin() + static_cast<std::ptrdiff_t>(from),
            samples.begin() + static_cast<std::ptrdiff_t>(to), std::uint8_t{128});
}

// Random samples over a fifth of the span, from its middle on.
void Burst(std::vector<std::uint8_t>& samples, const SampleSpan& span) {
  std::mt19937 random(5);
  const double length = span.End - span.Start;
  for (auto i = static_cast<std::size_t>(span.Start + length / 2); i < span.Start + length * 0.7; ++i)
    samples[i] = static_cast<std::uint8_t>(random());
}

class EvidenceTest : public ::testing::TestWithParam<EvidenceCase> {};

TEST_P(EvidenceTest, SaysWhatTheBytesRestOn) {
  const EvidenceCase& c = GetParam();
  SharpTape tape;
  tape.Block(Header(), true, c.Copies).Block(Body(), false, c.Copies);
  std::vector<std::uint8_t> samples = tape.Render(kRate);
  const ScanResult clean = ScanRecording(samples, kRate);
  ASSERT_EQ(clean.Programs.size(), 1u);
  const std::optional<SampleSpan> second = clean.Programs[0].Body->Place.SecondCopy;
  ASSERT_EQ(second.has_value(), c.Copies == 2);
  if (second) c.Spoil(samples, *second);
  const ScanResult scan = ScanRecording(samples, kRate);

  ASSERT_EQ(scan.Programs.size(), 1u);
  const TapeProgram& program = scan.Programs[0];
  ASSERT_TRUE(program.Body);
  EXPECT_EQ(program.Body->Status, c.Status);
  EXPECT_EQ(program.Body->Data, Body());
  EXPECT_EQ(program.Body->Evidence, c.Evidence);
  EXPECT_EQ(program.Header->Evidence, c.Copies == 2 ? EvidenceLevel::CopiesAgree : EvidenceLevel::OneCopy);
  // A program rests on the weaker of its blocks.
  EXPECT_EQ(program.Evidence(), c.Evidence);
}

INSTANTIATE_TEST_SUITE_P(Cases, EvidenceTest,
                         ::testing::Values(EvidenceCase{"TwoCleanCopies", 2, Untouched, BlockStatus::Verified,
                                                        EvidenceLevel::CopiesAgree},
                                           EvidenceCase{"OneCopyWritten", 1, Untouched, BlockStatus::Verified,
                                                        EvidenceLevel::OneCopy},
                                           EvidenceCase{"SecondCopyMostlySilent", 2, MostlySilent,
                                                        BlockStatus::Verified, EvidenceLevel::OneCopy},
                                           EvidenceCase{"SecondCopyHitByABurst", 2, Burst,
                                                        BlockStatus::Verified, EvidenceLevel::OneCopy}),
                         [](const auto& info) { return info.param.Name; });

// Header copies that disagree leave the header unverified whatever is read again; reading
// it again costs what its own stretch does, once per polarity, never the rest of the tape
// (the body the other polarity verified): the likeliest-sequence reader, by far the dearest
// stage, reads at most twice the samples from the header's leader to the body's.
struct HeaderCopiesCase {
  std::string Name;
  std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> SecondCopy;
  bool Verifies;
};

void PrintTo(const HeaderCopiesCase& c, std::ostream* os) { *os << c.Name; }

class DisagreeingHeaderCopiesTest : public ::testing::TestWithParam<HeaderCopiesCase> {};

TEST_P(DisagreeingHeaderCopiesTest, CostWhatTheHeaderDoes) {
  constexpr int kCheapRate = 22050;
  const std::vector<std::uint8_t> body = PseudoRandomBytes(1024, 3);
  const std::vector<std::uint8_t> header = HeaderBytes({'C', 'O', 'S', 'T'}, 1024);
  const std::vector<std::uint8_t> second = GetParam().SecondCopy(header);
  SharpTape tape;
  if (second.size() == header.size()) {
    SplicedBlock(tape, true, header, second);
  } else {  // the same bytes, with bit 3 of byte 30 read the other way round and the count off
    const tape::FamilyGrammar machine = tape::GrammarOf(tape::Family::Mz700);
    tape.LeadIn(true).Frames(header).Longs(tape::kLongsAfterCopy).Shorts(machine.Header.CopyGapShorts);
    tape.Frames(header, [](std::size_t bit, bool one) {
      return std::pair{1.0, bit == 30 * 9 + 3 ? !one : one};
    });
    tape.Longs(tape::kLongsAfterCopy).Shorts(20).Silence(100000);
  }
  tape.Block(body, false);
  const std::vector<std::uint8_t> samples = tape.Render(kCheapRate);
  const std::uint64_t before = SequenceSamplesDecided();
  const ScanResult scan = ScanRecording(samples, kCheapRate);
  const std::uint64_t decided = SequenceSamplesDecided() - before;

  ASSERT_EQ(scan.Programs.size(), 1u);
  const TapeProgram& program = scan.Programs[0];
  ASSERT_TRUE(program.Header && program.Body);
  EXPECT_EQ(program.Body->Status, BlockStatus::Verified);
  EXPECT_EQ(program.Header->Verified(), GetParam().Verifies);
  const double headerStretch = program.Body->StartPosition - program.Header->StartPosition;
  EXPECT_LE(static_cast<double>(decided), 2 * headerStretch);
  if (GetParam().Verifies) {
    EXPECT_EQ(decided, 0u);
  }
}

std::vector<std::uint8_t> OneByteOther(std::vector<std::uint8_t> header) {
  header[30] = 0x55;
  return header;
}
std::vector<std::uint8_t> NameLetterOther(std::vector<std::uint8_t> header) {
  header[2] = 'A';
  return header;
}
// A 1 of the name's first letter read as 0, a 0 of the comment as 1: the count is kept.
std::vector<std::uint8_t> TwoBitsSwapped(std::vector<std::uint8_t> header) {
  header[1] ^= 0x01;
  header[40] ^= 0x01;
  return header;
}
std::vector<std::uint8_t> OneBitWrong(std::vector<std::uint8_t>) { return {}; }
std::vector<std::uint8_t> MostBytesOther(std::vector<std::uint8_t> header) {
  for (std::size_t i = 24; i < 104; ++i) header[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return header;
}

INSTANTIATE_TEST_SUITE_P(Cases, DisagreeingHeaderCopiesTest,
                         ::testing::Values(HeaderCopiesCase{"OneByteWithItsOwnChecksum", OneByteOther, false},
                                           HeaderCopiesCase{"ANameLetter", NameLetterOther, false},
                                           HeaderCopiesCase{"TwoBitsThatKeepTheCount", TwoBitsSwapped, false},
                                           HeaderCopiesCase{"MostBytes", MostBytesOther, false},
                                           HeaderCopiesCase{"OneBitAndTheCountOff", OneBitWrong, true}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
