#include "intake/recording_loader.h"

#include <array>
#include <limits>

#include "intake/canonical_wav.h"
#include "intake/converted_audio.h"
#include "intake/riff_chunks.h"
#include "state/module1.h"

namespace tapirex::intake {
namespace {

// Every byte from offset 44 on is one sample, whatever the header says.
common::Result<LoadedRecording> LoadRaw(ByteSource& source, const std::string& name,
                                        std::int32_t sampleRate) {
  const std::uint64_t length = source.Size();
  // SampleCount is the file length as an int32, and WaveData is indexed up to SampleCount + 254.
  constexpr std::uint64_t kMaxLength = std::numeric_limits<std::int32_t>::max() - state::kZeroTailLength;
  if (length > kMaxLength) return common::Error{"Cannot load " + name + ": the file is too large"};

  LoadedRecording recording;
  recording.SampleCount = static_cast<std::int32_t>(length);
  recording.SampleRate = sampleRate;
  recording.WaveData.assign(length + state::kZeroTailLength, 0);
  if (length > kCanonicalHeaderLength) {
    const std::uint64_t samples = length - kCanonicalHeaderLength;
    const std::int64_t got = source.Read(
        kCanonicalHeaderLength, std::span(recording.WaveData.data(), static_cast<std::size_t>(samples)));
    if (got < 0) return common::Error{"Cannot read " + name + ": " + source.ErrorText()};
    if (static_cast<std::uint64_t>(got) != samples)
      return common::Error{"Cannot read " + name + ": the file changed while it was being read"};
  }
  return recording;
}

}  // namespace

common::Result<LoadedRecording> LoadRecording(ByteSource& source, const std::string& name,
                                              ChannelChoice channel) {
  std::array<std::uint8_t, kCanonicalHeaderLength> header{};
  if (source.Size() < kCanonicalHeaderLength) return LoadRaw(source, name, 0);
  const std::int64_t got = source.Read(0, header);
  if (got < 0) return common::Error{"Cannot read " + name + ": " + source.ErrorText()};
  if (static_cast<std::size_t>(got) != header.size())
    return common::Error{"Cannot read " + name + ": the file changed while it was being read"};

  const HeaderInfo info = ClassifyHeader(header);
  switch (info.Kind) {
    case HeaderKind::Canonical: return LoadRaw(source, name, info.SampleRate);
    case HeaderKind::NotRiff: return LoadRaw(source, name, 0);
    case HeaderKind::OtherRiff:
      if (HeaderChunksFitInFile(source)) {
        if (auto converted = ConvertAudio(source, name, channel)) return std::move(*converted);
      }
      return LoadRaw(source, name, 0);
  }
  return LoadRaw(source, name, 0);
}

common::Result<LoadedRecording> LoadRecording(const std::string& path, ChannelChoice channel) {
  auto source = FileSource::Open(path);
  if (!source) return source.Failure();
  return LoadRecording(*source.Value(), path, channel);
}

}  // namespace tapirex::intake
