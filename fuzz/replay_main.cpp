// Runs a fuzz harness over files and folders of inputs without libFuzzer, so that the seed
// corpus and every input that once crashed run as an ordinary test with any compiler.
//
//   tapirex_replay_<harness> [--truncations] PATH...
//
// With --truncations every file is also fed cut short: at each length up to 64 bytes, at
// each RIFF chunk boundary and one byte either side of it, and at a few fractions of its
// length, since a truncated copy is the most common way a real recording is broken.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::size_t kEveryLengthUpTo = 64;
constexpr std::size_t kRiffHeaderLength = 12;
constexpr std::size_t kChunkHeaderLength = 8;

std::vector<std::uint8_t> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Offsets where a RIFF file's chunks begin and where their headers end, following the
// declared sizes as far as they stay inside the file.
std::set<std::size_t> ChunkBoundaries(const std::vector<std::uint8_t>& bytes) {
  std::set<std::size_t> boundaries;
  if (bytes.size() < kRiffHeaderLength || std::memcmp(bytes.data(), "RIFF", 4) != 0) return boundaries;
  std::size_t offset = kRiffHeaderLength;
  while (offset + kChunkHeaderLength <= bytes.size()) {
    boundaries.insert(offset);
    boundaries.insert(offset + kChunkHeaderLength);
    std::uint32_t length;
    std::memcpy(&length, bytes.data() + offset + 4, sizeof length);
    offset += kChunkHeaderLength + length + (length & 1);
  }
  boundaries.insert(std::min(offset, bytes.size()));
  return boundaries;
}

std::set<std::size_t> TruncationLengths(const std::vector<std::uint8_t>& bytes) {
  std::set<std::size_t> lengths;
  for (std::size_t n = 0; n <= std::min(kEveryLengthUpTo, bytes.size()); ++n) lengths.insert(n);
  for (const std::size_t boundary : ChunkBoundaries(bytes)) {
    for (const std::size_t n : {boundary - 1, boundary, boundary + 1})
      if (n < bytes.size()) lengths.insert(n);
  }
  for (const std::size_t divisor : {2, 3, 7}) lengths.insert(bytes.size() / divisor);
  if (!bytes.empty()) lengths.insert(bytes.size() - 1);
  return lengths;
}

void Run(const std::vector<std::uint8_t>& bytes, std::size_t length) {
  // A copy of exactly `length` bytes, so that the sanitizer sees any read past its end.
  const std::vector<std::uint8_t> input(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  bool truncations = false;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--truncations") {
      truncations = true;
    } else if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else if (std::filesystem::is_regular_file(arg)) {
      files.push_back(arg);
    } else {
      std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", arg.c_str());
      return 2;
    }
  }
  std::sort(files.begin(), files.end());

  std::size_t inputs = 0;
  for (const auto& file : files) {
    const std::vector<std::uint8_t> bytes = ReadWhole(file);
    Run(bytes, bytes.size());
    ++inputs;
    if (!truncations) continue;
    for (const std::size_t length : TruncationLengths(bytes)) {
      Run(bytes, length);
      ++inputs;
    }
  }
  std::printf("replayed %zu inputs from %zu files\n", inputs, files.size());
  return files.empty() ? 1 : 0;
}
