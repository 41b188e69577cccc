// What a real cassette side does to the scan: programs saved on decks of opposite polarity
// and of both families on one recording.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/tape_renderer.h"
#include "recovery/scan.h"
#include "sharp_tape.h"
#include "tape/image.h"

namespace tapirex::recovery {
namespace {

using tape::Family;

tape::TapeImage Program(const std::string& name, std::size_t bodyBytes, std::uint32_t seed) {
  tape::TapeImage image;
  const std::vector<std::uint8_t> header = testing::HeaderBytes(
      std::vector<std::uint8_t>(name.begin(), name.end()), static_cast<std::uint16_t>(bodyBytes));
  std::copy(header.begin(), header.end(), image.Header.begin());
  image.Body = testing::PseudoRandomBytes(bodyBytes, seed);
  return image;
}

// 8-bit samples of `image` as `family`'s SAVE writes it, the pulses' first halves high or low.
std::vector<std::uint8_t> Saved(const tape::TapeImage& image, Family family, bool invert, int rate) {
  encoder::RenderOptions options;
  options.Family = family;
  options.SampleRate = rate;
  options.Bits = 8;
  options.Invert = invert;
  const encoder::RenderedTape tape = encoder::RenderTape(std::span(&image, 1), options);
  return {tape.Pcm().begin(), tape.Pcm().end()};
}

struct Deck {
  Family Timing;
  bool Invert;
};

struct MixedSide {
  const char* Name;
  std::vector<Deck> Decks;  // one program each, in tape order
};

class MixedSideTest : public ::testing::TestWithParam<MixedSide> {};

// Each program is read in the polarity and family it was saved with, and says which.
TEST_P(MixedSideTest, EveryProgramVerifiesInItsOwnPolarity) {
  constexpr int kRate = 22050;
  std::vector<std::uint8_t> samples;
  std::vector<tape::TapeImage> images;
  for (std::size_t i = 0; i < GetParam().Decks.size(); ++i) {
    const Deck& deck = GetParam().Decks[i];
    images.push_back(Program("P" + std::to_string(i), 300, static_cast<std::uint32_t>(7 + i)));
    const std::vector<std::uint8_t> saved = Saved(images.back(), deck.Timing, deck.Invert, kRate);
    samples.insert(samples.end(), saved.begin(), saved.end());
  }
  const ScanResult scan = ScanRecording(samples, kRate);
  ASSERT_EQ(scan.Programs.size(), images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(scan.Programs[i].Verified());
    EXPECT_EQ(scan.Programs[i].Image(), images[i].Bytes());
    const TimingFamily family =
        GetParam().Decks[i].Timing == Family::Mz700 ? TimingFamily::Mz700 : TimingFamily::Mz2000;
    ASSERT_TRUE(scan.Programs[i].Body);
    EXPECT_EQ(scan.Programs[i].Body->Family, family);
    // Saved alike, read alike; saved the other way, read the other way.
    EXPECT_EQ(scan.Programs[i].Inverted == scan.Programs[0].Inverted,
              GetParam().Decks[i].Invert == GetParam().Decks[0].Invert);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sides, MixedSideTest,
    ::testing::Values(MixedSide{"SecondInverted", {{Family::Mz700, false}, {Family::Mz700, true}}},
                      MixedSide{"FirstInverted",
                                {{Family::Mz700, true}, {Family::Mz700, false}, {Family::Mz700, false}}},
                      MixedSide{"FamiliesAndPolarities", {{Family::Mz80B, true}, {Family::Mz700, false}}},
                      MixedSide{"BothFamiliesInverted", {{Family::Mz700, false}, {Family::Mz80B, true}}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tapirex::recovery
