#include "intake/converted_audio.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "state/module1.h"

namespace tapirex::intake {
namespace {

// libsndfile's virtual I/O over a ByteSource.
struct VirtualFile {
  ByteSource* Source;
  sf_count_t Position = 0;
  bool ReadFailed = false;
};

sf_count_t VirtualLength(void* user) {
  return static_cast<sf_count_t>(static_cast<VirtualFile*>(user)->Source->Size());
}

sf_count_t VirtualSeek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<VirtualFile*>(user);
  const auto size = static_cast<sf_count_t>(file->Source->Size());
  sf_count_t target = offset;
  if (whence == SEEK_CUR) target = file->Position + offset;
  if (whence == SEEK_END) target = size + offset;
  if (target < 0) return -1;
  file->Position = target;
  return target;
}

sf_count_t VirtualRead(void* destination, sf_count_t count, void* user) {
  auto* file = static_cast<VirtualFile*>(user);
  if (count <= 0 || file->Position < 0) return 0;
  const std::int64_t got =
      file->Source->Read(static_cast<std::uint64_t>(file->Position),
                         std::span(static_cast<std::uint8_t*>(destination), static_cast<std::size_t>(count)));
  if (got < 0) {
    file->ReadFailed = true;
    return 0;
  }
  file->Position += got;
  return got;
}

sf_count_t VirtualWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t VirtualTell(void* user) { return static_cast<VirtualFile*>(user)->Position; }

// Full scale of a normalised float sample is +-1; 8-bit unsigned has 128 steps each way.
std::uint8_t ToUnsigned8(float sample) {
  const float scaled = std::nearbyint(sample * 128.0f) + 128.0f;
  if (!(scaled >= 0.0f)) return 0;  // also NaN
  if (scaled > 255.0f) return 255;
  return static_cast<std::uint8_t>(scaled);
}

double Variance(const std::vector<std::uint8_t>& channel) {
  if (channel.empty()) return 0;
  std::uint64_t sum = 0, sumOfSquares = 0;
  for (const std::uint8_t v : channel) {
    sum += v;
    sumOfSquares += std::uint64_t{v} * v;
  }
  const double n = static_cast<double>(channel.size());
  const double mean = static_cast<double>(sum) / n;
  return static_cast<double>(sumOfSquares) / n - mean * mean;
}

std::size_t ChosenChannel(const std::vector<std::vector<std::uint8_t>>& channels, ChannelChoice choice) {
  switch (choice) {
    case ChannelChoice::Left: return 0;
    case ChannelChoice::Right: return channels.size() > 1 ? 1 : 0;
    case ChannelChoice::Best: break;
  }
  std::size_t best = 0;
  double bestEnergy = -1;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const double energy = Variance(channels[c]);
    if (energy > bestEnergy) {
      bestEnergy = energy;
      best = c;
    }
  }
  return best;
}

}  // namespace

std::optional<common::Result<LoadedRecording>> ConvertAudio(ByteSource& source, const std::string& name,
                                                            ChannelChoice channel) {
  SF_VIRTUAL_IO io{VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell};
  VirtualFile file{&source};
  SF_INFO info{};
  SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (sound == nullptr) {
    if (file.ReadFailed) return common::Error{"Cannot read " + name + ": " + source.ErrorText()};
    return std::nullopt;
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    sf_close(sound);
    return std::nullopt;
  }

  // Samples as many as fit SampleCount (an int32 that also counts a 44-byte header and
  // indexes a 255-byte zero tail).
  constexpr std::int64_t kMaxFrames =
      std::numeric_limits<std::int32_t>::max() - state::kWavHeaderLength - state::kZeroTailLength;
  const auto channelCount = static_cast<std::size_t>(info.channels);
  std::vector<std::vector<std::uint8_t>> channels(channelCount);
  const auto expected = static_cast<std::size_t>(
      std::clamp<sf_count_t>(info.frames, 0, static_cast<sf_count_t>(source.Size())));
  for (auto& c : channels) c.reserve(expected + state::kWavHeaderLength + state::kZeroTailLength);

  constexpr sf_count_t kChunkFrames = 1 << 14;
  std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * channelCount);
  std::int64_t frames = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(sound, chunk.data(), kChunkFrames);
    if (got <= 0) break;
    frames += got;
    if (frames > kMaxFrames) {
      sf_close(sound);
      return common::Error{"Cannot load " + name + ": the recording is too long"};
    }
    for (sf_count_t f = 0; f < got; ++f) {
      const float* frame = chunk.data() + static_cast<std::size_t>(f) * channelCount;
      for (std::size_t c = 0; c < channelCount; ++c) channels[c].push_back(ToUnsigned8(frame[c]));
    }
  }
  sf_close(sound);
  if (file.ReadFailed) return common::Error{"Cannot read " + name + ": " + source.ErrorText()};

  const std::size_t chosen = ChosenChannel(channels, channel);
  LoadedRecording recording;
  recording.WaveData = std::move(channels[chosen]);
  channels.clear();
  // SampleCount counts a 44-byte header that converted samples never had, so the zeros after
  // the last sample cover it as well as the tail: every index up to SampleCount + 254 exists.
  recording.WaveData.resize(recording.WaveData.size() + state::kWavHeaderLength + state::kZeroTailLength, 0);
  recording.SampleCount = static_cast<std::int32_t>(frames) + state::kWavHeaderLength;
  recording.SampleRate = info.samplerate;
  recording.SourceChannels = info.channels;
  recording.Path = IntakePath::Converted;
  return recording;
}

}  // namespace tapirex::intake
