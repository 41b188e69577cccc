#include "common/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/text_format.h"

namespace tapirex::common {
namespace {

Error ReadError(const std::string& name, const std::string& reason) {
  return Error{name + ": cannot be read: " + reason};
}

}  // namespace

Result<std::vector<std::uint8_t>> ReadAllFrom(int fd, const std::string& name, std::uint64_t most) {
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;
  for (;;) {
    if (used > most) return ReadError(name, "it holds more than " + ByteSizeText(most));
    if (bytes.size() == used) {
      // One byte past the limit tells a stream that ends there from one that goes on.
      const std::uint64_t room =
          std::min<std::uint64_t>(std::max<std::size_t>(bytes.size() * 2, 65536), most + 1);
      bytes.resize(static_cast<std::size_t>(std::max<std::uint64_t>(room, used + 1)));
    }
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadError(name, std::strerror(errno));
    }
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  return bytes;
}

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::uint64_t most) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadError(path, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return ReadError(path, "it is a folder");
  }
  Result<std::vector<std::uint8_t>> bytes = ReadAllFrom(fd, path, most);
  ::close(fd);
  return bytes;
}

}  // namespace tapirex::common
