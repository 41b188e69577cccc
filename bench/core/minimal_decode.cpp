// The smallest program that loads a recording and decodes its blocks: read the file, measure
// the pulses with the reference loop's arithmetic, tell short from long by the leader's
// average, frame the bytes and write each block beside the recording. No checks, no
// reporting, no durability: what the whole-process benchmark holds tapirex-cli against.
//
//   tapirex_minimal_decode RECORDING.wav

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr double kThreshold = 120;
constexpr std::size_t kHeaderLength = 44;
constexpr std::size_t kLeaderPulsesAveraged = 16;
constexpr double kLongRatio = 1.5;

std::vector<float> PulseWidths(const std::uint8_t* samples, std::size_t count) {
  std::vector<float> widths;
  float width = 0;
  bool below = false;
  int previous = 255;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t sample = samples[i];
    if (sample < kThreshold) {
      if (!below) width = static_cast<float>((kThreshold - sample) / (previous - sample));
      below = true;
      width += 1;
    } else if (below) {
      widths.push_back(width);
      below = false;
    }
    previous = sample;
  }
  return widths;
}

// Reads the blocks from `k` on: leader, tape mark (longs, shorts, one long), then frames of
// a long start pulse and eight bits until a start pulse is short.
std::vector<std::vector<std::uint8_t>> Blocks(const std::vector<float>& widths) {
  std::vector<std::vector<std::uint8_t>> blocks;
  std::size_t k = 0;
  while (k + kLeaderPulsesAveraged < widths.size()) {
    double sum = 0;
    for (std::size_t j = 0; j < kLeaderPulsesAveraged; ++j) sum += widths[k + j];
    const double boundary = kLongRatio * sum / kLeaderPulsesAveraged;
    while (k < widths.size() && widths[k] < boundary) ++k;
    while (k < widths.size() && widths[k] >= boundary) ++k;
    while (k < widths.size() && widths[k] < boundary) ++k;
    ++k;
    std::vector<std::uint8_t> bytes;
    while (k + 9 <= widths.size() && widths[k] >= boundary) {
      std::uint8_t value = 0;
      for (std::size_t bit = 1; bit <= 8; ++bit)
        value = static_cast<std::uint8_t>(value << 1 | (widths[k + bit] >= boundary));
      bytes.push_back(value);
      k += 9;
    }
    if (bytes.size() > 2) bytes.resize(bytes.size() - 2);  // the checksum
    blocks.push_back(std::move(bytes));
  }
  return blocks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string path = argv[1];
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return 2;
  std::vector<std::uint8_t> file(static_cast<std::size_t>(info.st_size));
  if (::read(fd, file.data(), file.size()) != info.st_size) return 2;
  ::close(fd);
  if (file.size() <= kHeaderLength) return 1;

  const auto blocks = Blocks(PulseWidths(file.data() + kHeaderLength, file.size() - kHeaderLength));
  const std::string base = path.substr(0, path.size() - 4);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::string name = base + (b == 0 ? "_HED.min" : "_DAT.min");
    const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || ::write(out, blocks[b].data(), blocks[b].size()) < 0) return 1;
    ::close(out);
  }
  return blocks.size() >= 2 ? 0 : 1;
}
