#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tapirex::common {

// Which file a path leads to, links followed: two paths with one identity are one file.
struct FileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool RegularFile = false;

  bool SameFileAs(const FileIdentity& other) const { return Device == other.Device && Inode == other.Inode; }
};

// Empty when nothing is there (or it cannot be looked at).
inline std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      S_ISREG(info.st_mode)};
}

}  // namespace tapirex::common
