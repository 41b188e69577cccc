#include "intake/standard_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "intake/byte_source.h"

namespace tapirex::intake {

common::Result<LoadedRecording> LoadStandardInput(const LoadOptions& options) {
  constexpr const char* kName = "standard input";
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;
  for (;;) {
    if (bytes.size() - used < 65536) bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 20));
    const ssize_t got = ::read(STDIN_FILENO, bytes.data() + used, bytes.size() - used);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return common::Error{std::string("Cannot load ") + kName + ": " + std::strerror(errno)};
    }
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  MemorySource source(bytes);
  return LoadRecording(source, kName, options);
}

}  // namespace tapirex::intake
