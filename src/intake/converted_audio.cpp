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

// One open of a source through libsndfile.
class SoundFile {
 public:
  explicit SoundFile(ByteSource& source) : file_{&source} {
    sound_ = sf_open_virtual(&io_, SFM_READ, &info_, &file_);
    if (sound_ == nullptr) reason_ = sf_strerror(nullptr);
  }
  ~SoundFile() {
    if (sound_ != nullptr) sf_close(sound_);
  }
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  bool Opened() const { return sound_ != nullptr && info_.channels > 0 && info_.samplerate > 0; }
  const std::string& Reason() const { return reason_; }
  const SF_INFO& Info() const { return info_; }
  bool ReadFailed() const { return file_.ReadFailed; }

  sf_count_t ReadFrames(short* frames, sf_count_t count) { return sf_readf_short(sound_, frames, count); }
  sf_count_t ReadFrames(float* frames, sf_count_t count) { return sf_readf_float(sound_, frames, count); }

 private:
  SF_VIRTUAL_IO io_{VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell};
  VirtualFile file_;
  SF_INFO info_{};
  SNDFILE* sound_ = nullptr;
  std::string reason_;
};

// Full scale of a normalised float sample is +-1; 8-bit unsigned has 128 steps each way.
std::uint8_t ToUnsigned8(float sample) {
  const float scaled = std::nearbyint(sample * 128.0f) + 128.0f;
  if (!(scaled >= 0.0f)) return 0;  // also NaN
  if (scaled > 255.0f) return 255;
  return static_cast<std::uint8_t>(scaled);
}

// The same for a 16-bit sample, in integers: v / 256 rounded half to even, as the float
// conversion of v / 32768 would give.
std::uint8_t ToUnsigned8(short sample) {
  const int v = sample;
  const int rounded = (v + 127 + ((v >> 8) & 1)) >> 8;
  return static_cast<std::uint8_t>(std::min(rounded + 128, 255));
}

float ToFloat(float sample) { return sample; }
float ToFloat(short sample) { return static_cast<float>(sample) * (1.0f / 32768.0f); }

// Samples as many as fit SampleCount (an int32 that also counts a 44-byte header and
// indexes a 255-byte zero tail).
constexpr std::int64_t kMaxFrames =
    std::numeric_limits<std::int32_t>::max() - state::kWavHeaderLength - state::kZeroTailLength;

// Samples per read, whatever the channel count, so that the buffer stays small.
constexpr std::size_t kChunkSamples = 1 << 16;

sf_count_t ChunkFrames(std::size_t channels) {
  return static_cast<sf_count_t>(std::max<std::size_t>(1, kChunkSamples / channels));
}

// The channel with the most signal energy (variance), over one reading of the whole file.
template <typename Sample>
std::size_t LoudestChannel(SoundFile& sound) {
  const auto channels = static_cast<std::size_t>(sound.Info().channels);
  const sf_count_t chunkFrames = ChunkFrames(channels);
  std::vector<Sample> chunk(static_cast<std::size_t>(chunkFrames) * channels);
  std::vector<double> sum(channels, 0), sumOfSquares(channels, 0);
  double frames = 0;
  for (;;) {
    const sf_count_t got = sound.ReadFrames(chunk.data(), chunkFrames);
    if (got <= 0) break;
    frames += static_cast<double>(got);
    for (std::size_t c = 0; c < channels; ++c) {
      double s = 0, s2 = 0;
      for (sf_count_t f = 0; f < got; ++f) {
        const double v = ToFloat(chunk[static_cast<std::size_t>(f) * channels + c]);
        s += v;
        s2 += v * v;
      }
      sum[c] += s;
      sumOfSquares[c] += s2;
    }
  }
  std::size_t best = 0;
  double bestEnergy = -1;
  for (std::size_t c = 0; c < channels && frames > 0; ++c) {
    const double mean = sum[c] / frames;
    const double energy = sumOfSquares[c] / frames - mean * mean;
    if (energy > bestEnergy) {  // NaN never wins
      bestEnergy = energy;
      best = c;
    }
  }
  return best;
}

// Room for the samples the header promises, taken before anything is read, so that a
// recording too large for the memory there is fails at once rather than after a reading.
void ReserveSamples(const SF_INFO& info, std::uint64_t sourceSize, LoadedRecording& recording,
                    const LoadOptions& options) {
  // libsndfile's frame count comes from the header; a crafted one may claim far more than
  // the file holds, so it only sizes the first reservation.
  const auto expected = static_cast<std::size_t>(
      std::clamp<std::int64_t>(info.frames, 0, std::min<std::int64_t>(kMaxFrames, sourceSize)));
  if (options.KeepWaveData)
    recording.WaveData.reserve(expected + state::kWavHeaderLength + state::kZeroTailLength);
  if (options.KeepFullResolution) recording.FullResolution.reserve(expected);
}

// Reads every frame and keeps one channel, as 8-bit samples and, when asked, as floats.
template <typename Sample>
common::Result<std::int64_t> KeepChannel(SoundFile& sound, std::size_t channel, LoadedRecording& recording,
                                         const LoadOptions& options, const std::string& name) {
  const auto channels = static_cast<std::size_t>(sound.Info().channels);
  const sf_count_t chunkFrames = ChunkFrames(channels);
  std::vector<Sample> chunk(static_cast<std::size_t>(chunkFrames) * channels);
  std::int64_t frames = 0;
  for (;;) {
    const sf_count_t got = sound.ReadFrames(chunk.data(), chunkFrames);
    if (got <= 0) break;
    frames += got;
    if (frames > kMaxFrames) return common::Error{"Cannot load " + name + ": the recording is too long"};
    const std::size_t count = static_cast<std::size_t>(got);
    const Sample* in = chunk.data() + channel;
    if (options.KeepWaveData) {
      const std::size_t start = recording.WaveData.size();
      recording.WaveData.resize(start + count);
      std::uint8_t* out = recording.WaveData.data() + start;
      for (std::size_t f = 0; f < count; ++f) out[f] = ToUnsigned8(in[f * channels]);
    }
    if (options.KeepFullResolution) {
      for (std::size_t f = 0; f < count; ++f) recording.FullResolution.push_back(ToFloat(in[f * channels]));
    }
  }
  return frames;
}

bool IsSmallInteger(const SF_INFO& info) {
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8;
}

template <typename Sample>
std::variant<LoadedRecording, common::Error, NotAudio> Convert(ByteSource& source, const std::string& name,
                                                               const LoadOptions& options,
                                                               std::unique_ptr<SoundFile> sound) {
  const SF_INFO info = sound->Info();
  const auto channels = static_cast<std::size_t>(info.channels);
  LoadedRecording recording;
  ReserveSamples(info, source.Size(), recording, options);
  std::size_t chosen = 0;
  switch (options.Channel) {
    case ChannelChoice::Left: break;
    case ChannelChoice::Right: chosen = channels > 1 ? 1 : 0; break;
    case ChannelChoice::Best:
      if (channels > 1) {
        // Measure every channel in one reading, then keep one in a second, so that memory
        // holds the kept channel only.
        chosen = LoudestChannel<Sample>(*sound);
        if (sound->ReadFailed()) return common::Error{"Cannot read " + name + ": " + source.ErrorText()};
        sound = std::make_unique<SoundFile>(source);
        if (!sound->Opened())
          return common::Error{"Cannot read " + name + ": the file changed while it was being read"};
      }
      break;
  }

  const auto frames = KeepChannel<Sample>(*sound, chosen, recording, options, name);
  if (!frames) return frames.Failure();
  if (sound->ReadFailed()) return common::Error{"Cannot read " + name + ": " + source.ErrorText()};

  // SampleCount counts a 44-byte header that converted samples never had, so the zeros after
  // the last sample cover it as well as the tail: every index up to SampleCount + 254 exists.
  if (options.KeepWaveData)
    recording.WaveData.resize(recording.WaveData.size() + state::kWavHeaderLength + state::kZeroTailLength,
                              0);
  recording.SampleCount = static_cast<std::int32_t>(frames.Value()) + state::kWavHeaderLength;
  recording.SampleRate = info.samplerate;
  recording.SourceChannels = info.channels;
  recording.Path = IntakePath::Converted;
  return recording;
}

}  // namespace

std::variant<LoadedRecording, common::Error, NotAudio> ConvertAudio(ByteSource& source,
                                                                    const std::string& name,
                                                                    const LoadOptions& options) {
  auto sound = std::make_unique<SoundFile>(source);
  if (sound->ReadFailed()) return common::Error{"Cannot read " + name + ": " + source.ErrorText()};
  if (!sound->Opened()) {
    return NotAudio{sound->Reason().empty() ? "it has no channels or no sample rate" : sound->Reason()};
  }
  if (IsSmallInteger(sound->Info())) return Convert<short>(source, name, options, std::move(sound));
  return Convert<float>(source, name, options, std::move(sound));
}

}  // namespace tapirex::intake
