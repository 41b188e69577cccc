#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tapirex::testing {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Put64(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutTag(Bytes& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

struct WavLayout {
  std::uint16_t Format = 1;  // 1 integer PCM, 3 IEEE float
  std::uint16_t Channels = 1;
  std::uint16_t Bits = 8;
  std::uint32_t Rate = 22050;
  Bytes ChunksBeforeFmt;
};

inline WavLayout Pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate = 22050) {
  return {1, channels, bits, rate, {}};
}
inline WavLayout Float32(std::uint16_t channels) { return {3, channels, 32, 22050, {}}; }

// A 16-byte fmt chunk with its header.
inline Bytes FmtChunk(const WavLayout& layout) {
  Bytes fmt;
  const auto blockAlign = static_cast<std::uint16_t>(layout.Channels * layout.Bits / 8);
  PutTag(fmt, "fmt ");
  Put32(fmt, 16);
  Put16(fmt, layout.Format);
  Put16(fmt, layout.Channels);
  Put32(fmt, layout.Rate);
  Put32(fmt, layout.Rate * blockAlign);
  Put16(fmt, blockAlign);
  Put16(fmt, layout.Bits);
  return fmt;
}

// A RIFF/WAVE header up to and including the data chunk's header, for `dataLength` bytes
// of samples (the length fields keep only the low 32 bits, as writers do).
inline Bytes WavHeader(const WavLayout& layout, std::uint64_t dataLength) {
  const Bytes fmt = FmtChunk(layout);
  Bytes out;
  PutTag(out, "RIFF");
  Put32(out, static_cast<std::uint32_t>(4 + layout.ChunksBeforeFmt.size() + fmt.size() + 8 + dataLength));
  PutTag(out, "WAVE");
  out.insert(out.end(), layout.ChunksBeforeFmt.begin(), layout.ChunksBeforeFmt.end());
  out.insert(out.end(), fmt.begin(), fmt.end());
  PutTag(out, "data");
  Put32(out, static_cast<std::uint32_t>(dataLength));
  return out;
}

// The same as RF64: sizes in a ds64 chunk, 0xFFFFFFFF in the 32-bit fields.
inline Bytes Rf64Header(const WavLayout& layout, std::uint64_t dataLength) {
  const Bytes fmt = FmtChunk(layout);
  Bytes out;
  PutTag(out, "RF64");
  Put32(out, 0xFFFFFFFF);
  PutTag(out, "WAVE");
  PutTag(out, "ds64");
  Put32(out, 28);
  Put64(out, 4 + 36 + fmt.size() + 8 + dataLength);
  Put64(out, dataLength);
  Put64(out, dataLength / (layout.Channels * layout.Bits / 8));
  Put32(out, 0);
  out.insert(out.end(), fmt.begin(), fmt.end());
  PutTag(out, "data");
  Put32(out, 0xFFFFFFFF);
  return out;
}

}  // namespace tapirex::testing
