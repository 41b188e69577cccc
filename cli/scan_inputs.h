#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "common/error.h"

namespace tapirex::cli {

// The recordings that `inputs` name, in order: a file (or "-") as it is, a folder as the
// audio files anywhere below it, sorted by path. The error names an input that is
// neither, or a folder that cannot be read.
common::Result<std::vector<std::string>> ExpandRecordings(const std::vector<std::string>& inputs);

}  // namespace tapirex::cli
