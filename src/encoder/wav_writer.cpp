#include "encoder/wav_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "common/atomic_file.h"

namespace tapirex::encoder {
namespace {

// libsndfile writes into memory through these callbacks; the file reaches the disk in one
// atomic write afterwards. The samples already lie where the file wants them, after room
// for the header, so their write is only checked, not copied.
struct MemoryFile {
  std::vector<std::uint8_t> Bytes;
  sf_count_t Position = 0;
  sf_count_t Written = 0;                 // the file's length so far; Bytes is already as long as the whole
  const std::uint8_t* Samples = nullptr;  // where they lie in Bytes
  std::size_t SamplesEnd = 0;             // and where they end
  bool Misplaced = false;                 // the header did not fit its room
};

sf_count_t Length(void* user) { return static_cast<MemoryFile*>(user)->Written; }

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
  const auto position = static_cast<std::size_t>(file->Position);
  const auto n = static_cast<std::size_t>(count);
  file->Position += count;
  file->Written = std::max(file->Written, file->Position);
  if (static_cast<const std::uint8_t*>(source) == file->Bytes.data() + position &&
      position + n <= file->Bytes.size())
    return count;
  // Anything else is the header, which must stay in its room, or what follows the samples
  // (the pad byte after an odd number of them).
  const bool header = position + n <= RenderedTape::kHeaderRoom;
  if (!header && position < file->SamplesEnd) {
    file->Misplaced = true;
    return count;
  }
  if (position + n > file->Bytes.size()) file->Bytes.resize(position + n);
  std::memcpy(file->Bytes.data() + position, source, n);
  return count;
}

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->Position; }

}  // namespace

common::Result<std::vector<std::uint8_t>> WavFileBytes(RenderedTape tape) {
  SF_INFO info{};
  info.samplerate = tape.SampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | (tape.Bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  MemoryFile file;
  file.Bytes = std::move(tape.Bytes);
  file.Samples = file.Bytes.data() + RenderedTape::kHeaderRoom;
  const std::size_t sampleBytes = file.Bytes.size() - RenderedTape::kHeaderRoom;
  file.SamplesEnd = file.Bytes.size();
  SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (sound == nullptr)
    return common::Error{std::string("the WAV file cannot be made: ") + sf_strerror(nullptr)};
  const auto written = sf_write_raw(sound, file.Samples, static_cast<sf_count_t>(sampleBytes));
  const std::string failure = written == static_cast<sf_count_t>(sampleBytes) ? "" : sf_strerror(sound);
  sf_close(sound);
  if (!failure.empty()) return common::Error{"the WAV file cannot be made: " + failure};
  if (file.Misplaced)
    return common::Error{"the WAV file cannot be made: its header does not fit before the samples"};
  return std::move(file.Bytes);
}

common::Result<TapeWav> MakeTapeWav(std::span<const tape::TapeImage> images, const RenderOptions& options) {
  RenderedTape tape = RenderTape(images, options);
  std::vector<BlockPlacement> blocks = tape.Blocks;
  common::Result<std::vector<std::uint8_t>> bytes = WavFileBytes(std::move(tape));
  if (!bytes) return bytes.Failure();
  return TapeWav{std::move(bytes.Value()), std::move(blocks)};
}

common::Result<std::vector<BlockPlacement>> WriteTapeWav(const std::string& path,
                                                         std::span<const tape::TapeImage> images,
                                                         const RenderOptions& options,
                                                         const common::WriteOptions& writeOptions) {
  common::Result<TapeWav> wav = MakeTapeWav(images, options);
  if (!wav) return common::Error{path + ": " + wav.Failure().Message};
  const common::Status written = common::WriteFileAtomically(path, wav.Value().Bytes, writeOptions);
  if (!written) return written.Failure();
  return std::move(wav.Value().Blocks);
}

}  // namespace tapirex::encoder
