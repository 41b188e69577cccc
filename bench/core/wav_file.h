#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tapirex::bench {

// Writes `samples` as a canonical WAV file: the 44-byte header of 8-bit unsigned mono PCM
// at `rate`, or, with `channels` 2 and `bits` 16, the same signal as 16-bit stereo.
inline bool WriteWav(const std::string& path, const std::vector<std::uint8_t>& samples, std::uint32_t rate,
                     std::uint16_t channels = 1, std::uint16_t bits = 8) {
  const std::uint32_t frameBytes = channels * bits / 8u;
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * frameBytes);
  std::vector<std::uint8_t> file(44);
  const auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
  const auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(file.data() + at, &v, 2); };
  std::memcpy(file.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
  put32(4, 36 + dataBytes);
  put32(16, 16);
  put16(20, 1);
  put16(22, channels);
  put32(24, rate);
  put32(28, rate * frameBytes);
  put16(32, static_cast<std::uint16_t>(frameBytes));
  put16(34, bits);
  std::memcpy(file.data() + 36, "data", 4);
  put32(40, dataBytes);
  file.reserve(44 + dataBytes);
  for (const std::uint8_t s : samples) {
    for (std::uint16_t c = 0; c < channels; ++c) {
      if (bits == 8) {
        file.push_back(s);
      } else {
        const auto wide = static_cast<std::uint16_t>((s - 128) * 256);
        file.push_back(static_cast<std::uint8_t>(wide));
        file.push_back(static_cast<std::uint8_t>(wide >> 8));
      }
    }
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written;
}

// The folder the benchmarks write their recordings to, made on first use (see bench_main).
const std::string& BenchFolder();

}  // namespace tapirex::bench
