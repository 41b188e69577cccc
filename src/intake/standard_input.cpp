#include "intake/standard_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/text_format.h"
#include "intake/byte_source.h"

namespace tapirex::intake {
namespace {

common::Result<LoadedRecording> LoadWhole(int descriptor, const std::string& name,
                                          const LoadOptions& options) {
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;
  for (;;) {
    if (used > options.MostStreamBytes)
      return common::Error{"Cannot load " + name + ": " + std::string(kStreamTooLongReason) + " (" +
                           common::ByteSizeText(options.MostStreamBytes) + ")"};
    if (bytes.size() - used < 65536) {
      // One byte past the limit tells a stream that ends there from one that goes on.
      const std::uint64_t room = std::max<std::uint64_t>(options.MostStreamBytes, 1 << 20) + 1;
      bytes.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::max<std::size_t>(bytes.size() * 2, 1 << 20), room)));
    }
    const ssize_t got = ::read(descriptor, bytes.data() + used, bytes.size() - used);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return common::Error{"Cannot load " + name + ": " + std::strerror(errno)};
    }
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  MemorySource source(bytes);
  return LoadRecording(source, name, options);
}

common::Result<LoadedRecording> LoadGuarded(int descriptor, const std::string& name,
                                            const LoadOptions& options) {
  try {
    return LoadWhole(descriptor, name, options);
  } catch (const std::bad_alloc&) {
    return common::Error{"Cannot load " + name + ": there is not enough memory to hold what it sent"};
  }
}

}  // namespace

common::Result<LoadedRecording> LoadStandardInput(const LoadOptions& options) {
  return LoadGuarded(STDIN_FILENO, "standard input", options);
}

bool IsStream(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode));
}

common::Result<LoadedRecording> LoadStream(const std::string& path, const LoadOptions& options) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return common::Error{"Cannot load " + path + ": " + std::strerror(errno)};
  common::Result<LoadedRecording> loaded = LoadGuarded(descriptor, path, options);
  ::close(descriptor);
  return loaded;
}

}  // namespace tapirex::intake
