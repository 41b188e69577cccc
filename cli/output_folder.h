#pragma once

#include <string>

namespace tapirex::cli {

// Whether outputs belong in the folder of the recording at `path`: only when it is a file
// in a folder of files. A pipe, a device, or a file handed over as /dev/stdin or
// /proc/self/fd/N has no such folder; its outputs go to the current folder.
bool OutputsBelongBeside(const std::string& path);

}  // namespace tapirex::cli
