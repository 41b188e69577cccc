// Every view of a 64 KB body (target: each under 50 ms), beside writing every byte as two
// hex digits for scale.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "contents/views.h"

namespace {

using namespace tapirex;

constexpr std::size_t kBodyBytes = 65535;

std::vector<std::uint8_t> RandomBody() {
  std::mt19937 random(5);
  std::vector<std::uint8_t> body(kBodyBytes);
  for (std::uint8_t& b : body) b = static_cast<std::uint8_t>(random());
  return body;
}

// A 1Z-013B program of 64 KB: lines with keywords, strings and stored numbers.
std::vector<std::uint8_t> BasicBody() {
  const std::vector<std::uint8_t> said = {0x8F, ' ',  '"', 'S',  0xA6, 0xB0, 0x97, 0x11,
                                          '"',  ';',  'A', 0xF7, 0x15, 0x82, 0x49, 0x0F,
                                          0xDA, 0x9E, ':', 0x80, ' ',  0x0B, 0x0A, 0x00};
  std::vector<std::uint8_t> body;
  for (std::uint16_t number = 10; body.size() + said.size() + 7 < kBodyBytes; number += 10) {
    const auto length = static_cast<std::uint8_t>(said.size() + 5);
    body.insert(body.end(),
                {length, 0, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8)});
    body.insert(body.end(), said.begin(), said.end());
    body.push_back(0);
  }
  body.push_back(0);
  body.push_back(0);
  return body;
}

void Report(benchmark::State& state, const contents::ViewLines& lines) {
  state.counters["lines"] = static_cast<double>(lines.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodyBytes));
}

void BM_Listing(benchmark::State& state) {
  const std::vector<std::uint8_t> body = BasicBody();
  contents::ViewLines lines;
  for (auto _ : state)
    benchmark::DoNotOptimize(lines = contents::BasicListing(body, contents::Basic::Mz1z013b));
  Report(state, lines);
}

void BM_ListingOfRandomBytes(benchmark::State& state) {
  // Random bytes end a listing at once; read as one line they are the costliest: every
  // byte a keyword or a placeholder.
  std::vector<std::uint8_t> body = RandomBody();
  body[0] = 0xFF;
  body[1] = 0xFF;
  contents::ViewLines lines;
  for (auto _ : state)
    benchmark::DoNotOptimize(lines = contents::BasicListing(body, contents::Basic::Sa5510));
  Report(state, lines);
}

void BM_ListingOfNoise(benchmark::State& state) {
  // Random bytes as they are: every line length is broken, and the listing looks for lines
  // that hold together again all the way through.
  const std::vector<std::uint8_t> body = RandomBody();
  contents::ViewLines lines;
  for (auto _ : state)
    benchmark::DoNotOptimize(lines = contents::BasicListing(body, contents::Basic::Mz1z013b));
  Report(state, lines);
}

void BM_Disassembly(benchmark::State& state) {
  const std::vector<std::uint8_t> body = RandomBody();
  contents::ViewLines lines;
  for (auto _ : state) benchmark::DoNotOptimize(lines = contents::Disassembly(body, 0x1200, 0x1200));
  Report(state, lines);
}

void BM_Text(benchmark::State& state) {
  const std::vector<std::uint8_t> body = RandomBody();
  contents::ViewLines lines;
  for (auto _ : state) benchmark::DoNotOptimize(lines = contents::TextView(body));
  Report(state, lines);
}

void BM_Dump(benchmark::State& state) {
  const std::vector<std::uint8_t> body = RandomBody();
  contents::ViewLines lines;
  for (auto _ : state) benchmark::DoNotOptimize(lines = contents::DumpView(body, 0x1200));
  Report(state, lines);
}

void BM_ReferenceHexDigits(benchmark::State& state) {
  const std::vector<std::uint8_t> body = RandomBody();
  std::vector<char> text(kBodyBytes * 3);
  for (auto _ : state) {
    for (std::size_t i = 0; i < body.size(); ++i) std::snprintf(&text[i * 3], 3, "%02X", body[i]);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodyBytes));
}

BENCHMARK(BM_Listing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingOfRandomBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingOfNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Disassembly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceHexDigits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
