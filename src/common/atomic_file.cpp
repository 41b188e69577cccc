#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

#include "common/temporary_cleanup.h"

namespace tapirex::common {
namespace {

Error WriteError(const std::string& path, const std::string& reason) {
  return Error{"Cannot write " + path + ": " + reason};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// What the umask leaves of 0777, read without changing it where the kernel reports it:
// setting and restoring the umask would briefly change it for every thread.
mode_t CreationMask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return 0777 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  const mode_t current = ::umask(022);
  ::umask(current);
  return 0777 & ~current;
}

// A name in `folder` that no other process can be using: 64 random bits, not the PID,
// which repeats from one container to the next.
std::string RandomTemporaryName(const std::string& folder) {
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static std::atomic<std::uint64_t> fallback{0};
    random = (static_cast<std::uint64_t>(::getpid()) << 32) ^ fallback++ ^
             static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&random));
  }
  char name[40];
  std::snprintf(name, sizeof name, ".tapirex-%016llx.tmp", static_cast<unsigned long long>(random));
  return folder + "/" + name;
}

// Calls `attempt` with fresh random names until one is free (it returns EEXIST for a
// taken one). Returns 0, or the errno of the failure.
int WithFreshName(const std::string& folder, const std::function<int(const std::string&)>& attempt,
                  std::string& name) {
  for (int tries = 0; tries < 100; ++tries) {
    name = RandomTemporaryName(folder);
    const int error = attempt(name);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

int ErrnoOf(bool ok) { return ok ? 0 : errno; }

// What stands at the target now, and what that means for the new file.
struct Target {
  bool Exists = false;
  bool CarryMode = false;
  mode_t Mode = 0;
};

Result<Target> InspectTarget(const std::string& path, const WriteOptions& options) {
  struct stat existing {};
  Target target;
  if (::lstat(path.c_str(), &existing) != 0) return target;  // the open below names the reason
  target.Exists = true;
  if (S_ISLNK(existing.st_mode)) return target;  // replaced as a link; its target's bits are not ours
  if (!S_ISREG(existing.st_mode))
    return WriteError(path, S_ISDIR(existing.st_mode) ? "it is a folder" : "it is not a regular file");
  if ((existing.st_mode & 0222) == 0 && !options.ReplaceReadOnly)
    return WriteError(path, std::string(kReadOnlyReason));
  target.CarryMode = true;
  target.Mode = existing.st_mode & CreationMask();
  return target;
}

// Gives the written file at `fd` (named `temporary`, or anonymous when that is empty) the
// target's name. A replaced target is swapped in one rename; a new one is linked directly.
int PutInPlace(int fd, const std::string& temporary, const std::string& path, bool replacing) {
  const std::string folder = FolderOf(path);
  if (!temporary.empty()) return ErrnoOf(::rename(temporary.c_str(), path.c_str()) == 0);

  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  const auto link = [&](const std::string& name) {
    return ErrnoOf(::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0);
  };
  if (!replacing) {
    const int error = link(path);
    if (error != EEXIST) return error;  // EEXIST: made meanwhile, so replace it after all
  }
  std::string named;
  std::optional<LiveTemporary> live;
  const int linked = WithFreshName(
      folder,
      [&](const std::string& name) {
        live.emplace(name);
        const int error = link(name);
        if (error != 0) live.reset();
        return error;
      },
      named);
  if (linked != 0) return linked;
  const int renamed = ErrnoOf(::rename(named.c_str(), path.c_str()) == 0);
  if (renamed != 0) ::unlink(named.c_str());
  return renamed;
}

bool AnonymousFilesUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

Status AtomicWriter::Write(const std::string& path, std::span<const std::uint8_t> bytes) {
  const Result<Target> inspected = InspectTarget(path, options_);
  if (!inspected) return inspected.Failure();
  const Target& target = inspected.Value();
  const std::string folder = FolderOf(path);

  std::string temporary;  // empty while the file is anonymous
  std::optional<LiveTemporary> live;
  // An anonymous file gets its name through /proc, which a chroot may lack.
  static const bool canNameAnonymous = ::access("/proc/self/fd", X_OK) == 0;
  int fd = canNameAnonymous ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
  if (fd < 0 && (!canNameAnonymous || AnonymousFilesUnsupported(errno))) {
    const int opened = WithFreshName(
        folder,
        [&](const std::string& name) {
          live.emplace(name);
          fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
          if (fd < 0) live.reset();
          return ErrnoOf(fd >= 0);
        },
        temporary);
    if (opened != 0) return WriteError(path, std::strerror(opened));
  } else if (fd < 0) {
    return WriteError(path, std::strerror(errno));
  }

  int error = target.CarryMode ? ErrnoOf(::fchmod(fd, target.Mode) == 0) : 0;
  if (error == 0) error = ErrnoOf(WriteAll(fd, bytes));
  if (error == 0) error = ErrnoOf(::fsync(fd) == 0);
  if (error == 0 && !temporary.empty()) {
    // A named file is closed before its rename; an anonymous one lives only while open.
    error = ErrnoOf(::close(fd) == 0);
    fd = -1;
  }
  if (error == 0) error = PutInPlace(fd, temporary, path, target.Exists);
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return WriteError(path, std::strerror(error));
  }
  unsyncedFolders_.insert(folder);
  return Done{};
}

void AtomicWriter::SyncFolders() {
  for (const std::string& folder : unsyncedFolders_) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
  unsyncedFolders_.clear();
}

Status WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           WriteOptions options) {
  AtomicWriter writer(options);
  return writer.Write(path, bytes);
}

}  // namespace tapirex::common
