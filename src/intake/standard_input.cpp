#include "intake/standard_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "intake/byte_source.h"

namespace tapirex::intake {
namespace {

common::Result<LoadedRecording> LoadWhole(int descriptor, const std::string& name,
                                          const LoadOptions& options) {
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;
  for (;;) {
    if (bytes.size() - used < 65536) bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 20));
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

}  // namespace

common::Result<LoadedRecording> LoadStandardInput(const LoadOptions& options) {
  return LoadWhole(STDIN_FILENO, "standard input", options);
}

bool IsStream(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode));
}

common::Result<LoadedRecording> LoadStream(const std::string& path, const LoadOptions& options) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return common::Error{"Cannot load " + path + ": " + std::strerror(errno)};
  common::Result<LoadedRecording> loaded = LoadWhole(descriptor, path, options);
  ::close(descriptor);
  return loaded;
}

}  // namespace tapirex::intake
