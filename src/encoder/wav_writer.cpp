#include "encoder/wav_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "common/atomic_file.h"

namespace tapirex::encoder {
namespace {

// libsndfile writes into memory through these callbacks; the file reaches the disk in one
// atomic write afterwards.
struct MemoryFile {
  std::vector<std::uint8_t> Bytes;
  sf_count_t Position = 0;
};

sf_count_t Length(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->Bytes.size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_CUR ? file->Position : whence == SEEK_END ? Length(user) : 0;
  if (base + offset < 0) return -1;
  file->Position = base + offset;
  return file->Position;
}

sf_count_t Read(void* destination, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const sf_count_t available = std::max<sf_count_t>(0, Length(user) - file->Position);
  const sf_count_t n = std::min(count, available);
  if (n > 0) std::memcpy(destination, file->Bytes.data() + file->Position, static_cast<std::size_t>(n));
  file->Position += n;
  return n;
}

sf_count_t Write(const void* source, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto* bytes = static_cast<const std::uint8_t*>(source);
  const auto position = static_cast<std::size_t>(file->Position);
  const auto n = static_cast<std::size_t>(count);
  // Appending is the common case; it spares zeroing what is about to be overwritten.
  const std::size_t overlap = std::min(n, file->Bytes.size() > position ? file->Bytes.size() - position : 0);
  if (position > file->Bytes.size()) file->Bytes.resize(position);
  std::memcpy(file->Bytes.data() + position, bytes, overlap);
  file->Bytes.insert(file->Bytes.end(), bytes + overlap, bytes + n);
  file->Position += count;
  return count;
}

sf_count_t Tell(void* user) {
  return static_cast<MemoryFile*>(user)->Position;
}

}  // namespace

common::Result<std::vector<std::uint8_t>> WavFileBytes(const RenderedTape& tape) {
  SF_INFO info{};
  info.samplerate = tape.SampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | (tape.Bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  MemoryFile file;
  file.Bytes.reserve(tape.Pcm.size() + 64);
  SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (sound == nullptr)
    return common::Error{std::string("the WAV file cannot be made: ") + sf_strerror(nullptr)};
  const auto written = sf_write_raw(sound, tape.Pcm.data(), static_cast<sf_count_t>(tape.Pcm.size()));
  const std::string failure = written == static_cast<sf_count_t>(tape.Pcm.size()) ? "" : sf_strerror(sound);
  sf_close(sound);
  if (!failure.empty()) return common::Error{"the WAV file cannot be made: " + failure};
  return std::move(file.Bytes);
}

common::Status WriteTapeWav(const std::string& path, std::span<const tape::TapeImage> images,
                            const RenderOptions& options) {
  const RenderedTape tape = RenderTape(images, options);
  common::Result<std::vector<std::uint8_t>> bytes = WavFileBytes(tape);
  if (!bytes) return common::Error{path + ": " + bytes.Failure().Message};
  return common::WriteFileAtomically(path, bytes.Value());
}

}  // namespace tapirex::encoder
