#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/error.h"

namespace tapirex::common {

// Writes `bytes` as the whole content of the file at `path` so that a failure never leaves
// a truncated or half-written file: the bytes go to a temporary file beside the target,
// which is renamed over it only once every byte is on disk. On failure the temporary file
// is removed, an existing file at `path` is left unchanged, and the error names the path
// and the reason. A target that exists but is not a regular file (a folder, a device) is
// refused rather than replaced.
Status WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace tapirex::common
