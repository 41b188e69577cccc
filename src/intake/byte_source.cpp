/*
 * Serves reads at a given offset from bytes in memory or from an open regular file, under one
 * contract: a count below the one asked for means the end was reached. No read position is kept
 * between calls, so callers may read in any order. A file's size is taken once, at opening, so a
 * later change in length shows only in what Read returns.
 */
#include "intake/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tapirex::intake {

std::int64_t MemorySource::Read(std::uint64_t offset, std::span<std::uint8_t> destination) {
  if (offset >= bytes_.size()) return 0;
  // The check above keeps this subtraction from wrapping; 10 bytes asked at offset 40 of 44 give
  // 4.
  const std::size_t count = std::min<std::uint64_t>(destination.size(), bytes_.size() - offset);
  std::memcpy(destination.data(), bytes_.data() + offset, count);
  return static_cast<std::int64_t>(count);
}

common::Result<std::unique_ptr<FileSource>> FileSource::Open(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer: a dropped FIFO would hang
  // the program before the file type can be checked. Regular files ignore the flag.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return common::Error{"Cannot open " + path + ": " + std::strerror(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // close() may overwrite errno, so the reason is saved first.
    const int reason = errno;
    ::close(fd);
    return common::Error{"Cannot read " + path + ": " + std::strerror(reason)};
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return common::Error{"Cannot read " + path + ": it is a folder"};
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return common::Error{"Cannot read " + path + ": it is not a regular file"};
  }
  return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(info.st_size)));
}

FileSource::~FileSource() { ::close(fd_); }

std::int64_t FileSource::Read(std::uint64_t offset, std::span<std::uint8_t> destination) {
  std::size_t done = 0;
  // pread may return less than asked before the end, so the loop goes on until the destination is
  // full; an interrupted call repeats at the same offset.
  while (done < destination.size()) {
    const ssize_t got =
        ::pread(fd_, destination.data() + done, destination.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace tapirex::intake
