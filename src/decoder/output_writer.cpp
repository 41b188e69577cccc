// The outputs of a run: which passes verified, the header kept for MZT mode, and the block
// written beside the recording as a .dat file or, after a verified header and body, as an
// MZT tape image.

#include <vector>

#include "common/atomic_file.h"
#include "common/file_name_limit.h"
#include "decoder/decode_run.h"

namespace tapirex::decoder {
namespace {

bool WriteBlockFile(DecodeRun& run, const std::string& path, std::span<const std::uint8_t> bytes) {
  const common::Status written = common::WriteFileAtomically(path, bytes);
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
    std::vector<std::uint8_t> image(module.HeaderImage.begin() + 1, module.HeaderImage.end());
    image.insert(image.end(), block.begin(), block.end());
    // A failed write keeps the Body button enabled so that the user can try again.
    if (!WriteBlockFile(run, common::FitPath(module.BaseName, ".mzt"), image)) return false;
    run.Report.SetPassButtons(true, false);
    return true;
  }
  if (run.Report.MztMode()) return true;

  const char* suffix = run.PassIndex == kInfoPass ? "_HED.dat" : "_DAT.dat";
  return WriteBlockFile(run, common::FitPath(module.BaseName, suffix), block);
}

}  // namespace tapirex::decoder
