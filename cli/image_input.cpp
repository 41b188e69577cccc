#include "image_input.h"

#include <unistd.h>

#include <algorithm>

#include "commands.h"
#include "common/bounded_read.h"
#include "tape/image.h"

namespace tapirex::cli {

common::Result<std::vector<std::uint8_t>> ReadImageBytes(const std::string& path) {
  if (path == kStandardInput)
    return common::ReadAllFrom(STDIN_FILENO, ImageName(path), tape::kMostImageFileBytes);
  return common::ReadWholeFile(path, tape::kMostImageFileBytes);
}

std::string ImageName(const std::string& path) { return path == kStandardInput ? "standard input" : path; }

bool StandardInputRepeated(const std::vector<std::string>& paths) {
  return std::count(paths.begin(), paths.end(), kStandardInput) > 1;
}

}  // namespace tapirex::cli
