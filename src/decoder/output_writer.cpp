// The outputs of a run: which passes verified, the header kept for MZT mode, and the block
// written beside the recording as a .dat file or, after a verified header and body, as an
// MZT tape image. No output silently takes the place of a better one: an unverified block
// goes beside an existing file, and a second program of a tape gets an image of its own.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/atomic_file.h"
#include "common/file_name_limit.h"
#include "decoder/decode_run.h"
#include "tape/format.h"
#include "tape/image.h"

namespace tapirex::decoder {
namespace {

// How many numbered images (_2.mzt, _3.mzt, ...) are tried before the last one is replaced.
constexpr int kMostImageNumbers = 999;

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
         !error;
}

// The program name of a header block, up to its terminator.
std::vector<std::uint8_t> NameOf(std::span<const std::uint8_t> header) {
  std::vector<std::uint8_t> name;
  for (std::size_t i = tape::kNameOffset;
       i < tape::kNameOffset + tape::kNameLength && i < header.size() && header[i] != tape::kNameTerminator;
       ++i)
    name.push_back(header[i]);
  return name;
}

// Whether the image at `path` holds a program of another name than `header` gives.
bool HoldsAnotherProgram(const std::string& path, std::span<const std::uint8_t> header) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> existing(tape::kNameOffset + tape::kNameLength, 0);
  file.read(reinterpret_cast<char*>(existing.data()), static_cast<std::streamsize>(existing.size()));
  existing.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return NameOf(existing) != NameOf(header);
}

// <BaseName>.mzt, unless it holds another program: then the first of <BaseName>_2.mzt,
// <BaseName>_3.mzt, ... that is free or holds this one.
std::string ImagePath(const std::string& baseName, std::span<const std::uint8_t> header) {
  std::string path = common::FitPath(baseName, ".mzt");
  for (int number = 2; number <= kMostImageNumbers && Exists(path) && HoldsAnotherProgram(path, header);
       ++number)
    path = common::FitPath(baseName, "_" + std::to_string(number) + ".mzt");
  return path;
}

// A block that did not verify never replaces a file already there, which a verified block
// may have written: it goes beside it, as <BaseName>_HED.bad.dat.
std::string BlockPath(const std::string& baseName, std::int16_t passIndex, bool verified) {
  const std::string stem = passIndex == kInfoPass ? "_HED" : "_DAT";
  const std::string path = common::FitPath(baseName, stem + ".dat");
  return verified || !Exists(path) ? path : common::FitPath(baseName, stem + ".bad.dat");
}

bool WriteBlockFile(DecodeRun& run, const std::string& path, std::span<const std::uint8_t> bytes) {
  common::WriteOptions options = run.FileWrites;
  if (run.SessionFiles.contains(path)) options.KeepOtherContents = false;
  const common::Status written = common::WriteFileAtomically(path, bytes, options);
  if (!written) {
    run.Report.ShowFailure(written.Failure().Message);
    return false;
  }
  run.Report.FileWritten(path, bytes.size());
  return true;
}

}  // namespace

bool WriteOutputs(DecodeRun& run) {
  state::Module1& module = run.Module;
  const bool verified = run.ChecksumMismatch == 0;
  const auto dataLength = static_cast<std::size_t>(run.ByteCount - 2);
  const std::span<const std::uint8_t> block(run.ByteBuffer.data(), dataLength);

  if (verified) {
    module.PassOk[static_cast<std::size_t>(run.PassIndex)] = 1;
    if (run.PassIndex == kInfoPass && run.Report.MztMode()) {
      // Always 128 bytes, whatever the block's length: short blocks bring their checksum
      // and the zeros after it along.
      for (std::size_t k = 1; k <= kHeaderBlockLength; ++k) module.HeaderImage[k] = run.ByteBuffer[k - 1];
      run.Report.SetPassButtons(false, true);
    }
  }

  if (run.PassIndex == kBodyPass && module.PassOk[kInfoPass] == 1 && verified && run.Report.MztMode()) {
    const std::vector<std::uint8_t> image = tape::BuildImage(std::span(module.HeaderImage).subspan(1), block);
    // A failed write keeps the Body button enabled so that the user can try again.
    if (!WriteBlockFile(run, ImagePath(module.BaseName, image), image)) return false;
    run.Report.SetPassButtons(true, false);
    return true;
  }
  if (run.Report.MztMode()) return true;

  return WriteBlockFile(run, BlockPath(module.BaseName, run.PassIndex, verified), block);
}

}  // namespace tapirex::decoder
