/*
 * Refuses the scan command with a message on standard error and kExitUsage.
 */
#include <cstdio>

#include "commands.h"

namespace tapirex::cli {

int RunScanCommand(const std::vector<std::string>&) {
  std::fputs("tapirex-cli scan: not available in this build\n", stderr);
  return kExitUsage;
}

}  // namespace tapirex::cli
