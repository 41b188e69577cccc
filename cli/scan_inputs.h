#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "common/error.h"

namespace tapirex::cli {

// What a list of inputs comes to.
struct ScanInputs {
  std::vector<std::string> Recordings;
  // Files and folders inside the folders given that were passed over: hidden ones (a name
  // starting with '.'), among them the "._NAME" sidecars some systems leave beside each file.
  std::vector<std::string> Skipped;
};

// The recordings that `inputs` name, in order: a file (or "-") as it is, a folder as the
// audio files anywhere below it, hidden ones left out, in natural order ("tape2" before
// "tape10"). The error names a folder that cannot be read.
common::Result<ScanInputs> ExpandRecordings(const std::vector<std::string>& inputs);

// Whether `a` goes before `b` when runs of digits count as numbers: "tape2" < "tape10".
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace tapirex::cli
