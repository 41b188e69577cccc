#include "intake/recording_loader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "intake/audio_extensions.h"
#include "intake/canonical_wav.h"
#include "intake/converted_audio.h"
#include "intake/rf64_view.h"
#include "intake/riff_chunks.h"
#include "state/module1.h"

namespace tapirex::intake {
namespace {

common::Error ChangedWhileReading(const std::string& name) {
  return {"Cannot read " + name + ": the file changed while it was being read"};
}

float RawSampleValue(std::uint8_t sample) { return (static_cast<float>(sample) - 128.0f) / 128.0f; }

// Every byte from offset 44 on is one sample, whatever the header says.
common::Result<LoadedRecording> LoadRaw(ByteSource& source, const std::string& name, std::int32_t sampleRate,
                                        const LoadOptions& options) {
  const std::uint64_t length = source.Size();
  // SampleCount is the file length as an int32, and WaveData is indexed up to SampleCount + 254.
  constexpr std::uint64_t kMaxLength = std::numeric_limits<std::int32_t>::max() - state::kZeroTailLength;
  if (length > kMaxLength) return common::Error{"Cannot load " + name + ": the file is too large"};

  LoadedRecording recording;
  recording.SampleCount = static_cast<std::int32_t>(length);
  recording.SampleRate = sampleRate;
  const std::uint64_t samples = length > kCanonicalHeaderLength ? length - kCanonicalHeaderLength : 0;
  const auto readAt = [&](std::uint64_t offset,
                          std::span<std::uint8_t> into) -> std::optional<common::Error> {
    const std::int64_t got = source.Read(kCanonicalHeaderLength + offset, into);
    if (got < 0) return common::Error{"Cannot read " + name + ": " + source.ErrorText()};
    if (static_cast<std::uint64_t>(got) != into.size()) return ChangedWhileReading(name);
    return std::nullopt;
  };
  if (options.KeepWaveData) {
    recording.WaveData.assign(length + state::kZeroTailLength, 0);
    if (samples > 0)
      if (auto failed = readAt(0, std::span(recording.WaveData.data(), static_cast<std::size_t>(samples))))
        return *failed;
    if (options.KeepFullResolution) {
      recording.FullResolution.resize(static_cast<std::size_t>(samples));
      for (std::size_t i = 0; i < recording.FullResolution.size(); ++i)
        recording.FullResolution[i] = RawSampleValue(recording.WaveData[i]);
    }
    return recording;
  }
  if (!options.KeepFullResolution) return recording;
  // Only the floats: read through a small buffer rather than a copy of the whole file.
  recording.FullResolution.resize(static_cast<std::size_t>(samples));
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(samples, 1 << 16)));
  for (std::uint64_t done = 0; done < samples; done += chunk.size()) {
    const auto part = std::span(chunk).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), samples - done)));
    if (auto failed = readAt(done, part)) return *failed;
    std::transform(part.begin(), part.end(),
                   recording.FullResolution.begin() + static_cast<std::ptrdiff_t>(done), RawSampleValue);
  }
  return recording;
}

bool IsRiffWave(std::span<const std::uint8_t> header) {
  return header.size() >= 12 && std::memcmp(header.data(), "RIFF", 4) == 0 &&
         std::memcmp(header.data() + 8, "WAVE", 4) == 0;
}

common::Result<LoadedRecording> LoadFrom(ByteSource& source, const std::string& name,
                                         const LoadOptions& options) {
  std::array<std::uint8_t, kCanonicalHeaderLength> header{};
  const std::size_t headerLength = std::min<std::uint64_t>(source.Size(), header.size());
  const std::int64_t got = source.Read(0, std::span(header.data(), headerLength));
  if (got < 0) return common::Error{"Cannot read " + name + ": " + source.ErrorText()};
  if (static_cast<std::size_t>(got) != headerLength) return ChangedWhileReading(name);

  // Canonical 8-bit mono files are taken byte by byte: that is the samples libsndfile would
  // give, without a copy. A .wav file too short for the canonical header holds no samples
  // either way; taken raw, its SampleCount is its length.
  if (headerLength == header.size()) {
    const HeaderInfo info = ClassifyHeader(header);
    if (info.Kind == HeaderKind::Canonical) return LoadRaw(source, name, info.SampleRate, options);
  } else if (HasWavExtension(name)) {
    return LoadRaw(source, name, 0, options);
  }

  std::vector<std::string> warnings;
  std::string notAudioReason;
  bool tryLibsndfile = true;
  ByteSource* audio = &source;
  std::unique_ptr<ByteSource> rf64;
  if (IsRiffWave(std::span(header.data(), headerLength))) {
    const RiffLayout layout = ReadRiffLayout(source);
    if (!layout.HeaderChunksFit) {
      tryLibsndfile = false;
      notAudioReason = "a chunk before the samples runs past the end of the file";
    } else if (DataLengthWrapped(layout, source.Size())) {
      auto view = Rf64View(source, layout, name);
      if (!view) return view.Failure();
      rf64 = std::move(view.Value());
      audio = rf64.get();
      warnings.push_back(
          name +
          ": the data chunk is larger than its 4 GB length field can say; read to the end of the file");
    }
  }

  if (tryLibsndfile) {
    auto converted = ConvertAudio(*audio, name, options);
    if (auto* recording = std::get_if<LoadedRecording>(&converted)) {
      recording->Warnings.insert(recording->Warnings.begin(), warnings.begin(), warnings.end());
      return std::move(*recording);
    }
    if (auto* error = std::get_if<common::Error>(&converted)) return std::move(*error);
    notAudioReason = std::get<NotAudio>(converted).Reason;
  }

  if (!HasWavExtension(name))
    return common::Error{"Cannot load " + name + ": it is not audio in a format this program reads (" +
                         notAudioReason + ")"};
  auto raw = LoadRaw(source, name, 0, options);
  if (raw)
    raw.Value().Warnings.push_back(name + ": not a WAV layout that can be decoded (" + notAudioReason +
                                   "); every byte from offset 44 taken as an 8-bit sample");
  return raw;
}

}  // namespace

common::Result<LoadedRecording> LoadRecording(ByteSource& source, const std::string& name,
                                              const LoadOptions& options) {
  try {
    return LoadFrom(source, name, options);
  } catch (const std::bad_alloc&) {
    return common::Error{"Cannot load " + name + ": there is not enough memory for its samples"};
  }
}

common::Result<LoadedRecording> LoadRecording(ByteSource& source, const std::string& name,
                                              ChannelChoice channel) {
  return LoadRecording(source, name, LoadOptions{channel});
}

common::Result<LoadedRecording> LoadRecording(const std::string& path, const LoadOptions& options) {
  auto source = FileSource::Open(path);
  if (!source) return source.Failure();
  return LoadRecording(*source.Value(), path, options);
}

common::Result<LoadedRecording> LoadRecording(const std::string& path, ChannelChoice channel) {
  return LoadRecording(path, LoadOptions{channel});
}

}  // namespace tapirex::intake
