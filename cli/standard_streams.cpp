#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace tapirex::cli {

void GuardStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself, the ones below being open by now.
    if (::open("/dev/null", O_RDONLY) != fd) return;
  }
}

int FinishStandardStreams(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int reason = errno;
  if (!flushed || std::ferror(stdout)) {
    // A write that failed earlier in the run may have left no errno to tell why.
    std::fprintf(stderr, "tapirex-cli: cannot write the standard output%s%s\n", reason ? ": " : "",
                 reason ? std::strerror(reason) : "");
    status = kExitUsage;
  }
  if (std::fflush(stderr) != 0 || std::ferror(stderr)) status = kExitUsage;
  return status;
}

}  // namespace tapirex::cli
