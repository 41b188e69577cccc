#include "intake/full_resolution.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "intake/canonical_wav.h"
#include "intake/riff_chunks.h"
#include "state/module1.h"

namespace tapirex::intake {
namespace {

constexpr sf_count_t kChunkFrames = 1 << 14;

// Closes the file on every way out.
struct SoundFile {
  SNDFILE* Handle = nullptr;
  ~SoundFile() {
    if (Handle != nullptr) sf_close(Handle);
  }
};

// Calls `use(frame, frameCount)` on every block of interleaved frames from the start.
template <typename Use>
void ForEachChunk(SNDFILE* sound, std::size_t channels, Use use) {
  std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * channels);
  for (;;) {
    const sf_count_t got = sf_readf_float(sound, chunk.data(), kChunkFrames);
    if (got <= 0) return;
    use(chunk.data(), static_cast<std::size_t>(got));
  }
}

// The channel with the most signal energy, as the 8-bit intake chooses it.
std::size_t LoudestChannel(SNDFILE* sound, std::size_t channels) {
  std::vector<double> sum(channels, 0), sumOfSquares(channels, 0);
  std::size_t frames = 0;
  ForEachChunk(sound, channels, [&](const float* chunk, std::size_t count) {
    for (std::size_t f = 0; f < count; ++f)
      for (std::size_t c = 0; c < channels; ++c) {
        const double v = chunk[f * channels + c];
        sum[c] += v;
        sumOfSquares[c] += v * v;
      }
    frames += count;
  });
  std::size_t best = 0;
  double bestEnergy = -1;
  for (std::size_t c = 0; c < channels && frames > 0; ++c) {
    const double mean = sum[c] / static_cast<double>(frames);
    const double energy = sumOfSquares[c] / static_cast<double>(frames) - mean * mean;
    if (energy > bestEnergy) {
      bestEnergy = energy;
      best = c;
    }
  }
  return best;
}

// Decodes the file with libsndfile; nothing when it is not audio libsndfile reads.
std::optional<common::Result<FullResolutionRecording>> Decode(const std::string& path, ChannelChoice choice) {
  SF_INFO info{};
  SoundFile sound{sf_open(path.c_str(), SFM_READ, &info)};
  if (sound.Handle == nullptr || info.channels <= 0 || info.samplerate <= 0) return std::nullopt;
  const auto channels = static_cast<std::size_t>(info.channels);
  std::size_t chosen = 0;
  if (choice == ChannelChoice::Right && channels > 1) chosen = 1;
  if (choice == ChannelChoice::Best && channels > 1) {
    chosen = LoudestChannel(sound.Handle, channels);
    if (sf_seek(sound.Handle, 0, SEEK_SET) != 0)
      return common::Error{"Cannot read " + path + ": " + sf_strerror(sound.Handle)};
  }
  // As many samples as the 8-bit view can count, so both views of a file agree.
  constexpr std::size_t kMaxFrames =
      std::numeric_limits<std::int32_t>::max() - state::kWavHeaderLength - state::kZeroTailLength;
  FullResolutionRecording recording;
  recording.SampleRate = info.samplerate;
  recording.SourceChannels = info.channels;
  bool tooLong = false;
  ForEachChunk(sound.Handle, channels, [&](const float* chunk, std::size_t count) {
    if (recording.Samples.size() + count > kMaxFrames) tooLong = true;
    if (tooLong) return;
    for (std::size_t f = 0; f < count; ++f) recording.Samples.push_back(chunk[f * channels + chosen]);
  });
  if (tooLong) return common::Error{"Cannot load " + path + ": the recording is too long"};
  return recording;
}

bool IsOtherRiff(const std::string& path) {
  auto source = FileSource::Open(path);
  if (!source || source.Value()->Size() < kCanonicalHeaderLength) return false;
  std::array<std::uint8_t, kCanonicalHeaderLength> header{};
  if (source.Value()->Read(0, header) != static_cast<std::int64_t>(header.size())) return false;
  return ClassifyHeader(header).Kind == HeaderKind::OtherRiff && HeaderChunksFitInFile(*source.Value());
}

}  // namespace

common::Result<FullResolutionRecording> LoadFullResolution(const std::string& path, ChannelChoice channel) {
  if (IsOtherRiff(path)) {
    if (auto decoded = Decode(path, channel)) return std::move(*decoded);
  }
  // Everything else is 8-bit already: its bytes are the samples.
  auto loaded = LoadRecording(path, channel);
  if (!loaded) return loaded.Failure();
  const LoadedRecording& bytes = loaded.Value();
  FullResolutionRecording recording;
  recording.SampleRate = bytes.SampleRate;
  recording.SourceChannels = bytes.SourceChannels;
  const auto count = static_cast<std::size_t>(std::max(0, bytes.SampleCount - state::kWavHeaderLength));
  recording.Samples.resize(std::min(count, bytes.WaveData.size()));
  for (std::size_t i = 0; i < recording.Samples.size(); ++i)
    recording.Samples[i] = (static_cast<float>(bytes.WaveData[i]) - 128.0f) / 128.0f;
  return recording;
}

}  // namespace tapirex::intake
