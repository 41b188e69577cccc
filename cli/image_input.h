#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

namespace tapirex::cli {

// The bytes of the tape image named `path` on the command line, "-" for standard input;
// no more than any image holds is read (tape::kMostImageFileBytes).
common::Result<std::vector<std::uint8_t>> ReadImageBytes(const std::string& path);

// What messages call the image named `path`.
std::string ImageName(const std::string& path);

// Whether standard input is named more than once among `paths`: it can be read only once.
bool StandardInputRepeated(const std::vector<std::string>& paths);

}  // namespace tapirex::cli
