#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

namespace tapirex::common {

// Everything the descriptor `fd` holds or sends, read to its end, but never more than
// `most` bytes: a pipe or a device may never end. Errors read "NAME: cannot be read: WHY".
Result<std::vector<std::uint8_t>> ReadAllFrom(int fd, const std::string& name, std::uint64_t most);

// The same for the file at `path`; a folder is refused.
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::uint64_t most);

}  // namespace tapirex::common
