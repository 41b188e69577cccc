#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>

#include "common/temporary_cleanup.h"

namespace tapirex::common {
namespace {

constexpr std::string_view kTemporaryPrefix = ".tapirex-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;

// A chain of links longer than this is a loop, as the kernel counts (ELOOP).
constexpr int kMostLinkHops = 40;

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
#ifdef __EMSCRIPTEN__
  // The browser build's C library has getentropy but no getrandom.
  const bool drawn = ::getentropy(&random, sizeof random) == 0;
#else
  const bool drawn = ::getrandom(&random, sizeof random, 0) == static_cast<ssize_t>(sizeof random);
#endif
  if (!drawn) {
    static std::atomic<std::uint64_t> fallback{0};
    random = (static_cast<std::uint64_t>(::getpid()) << 32) ^ fallback++ ^
             static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&random));
  }
  char name[40];
  std::snprintf(name, sizeof name, "%s%016llx%s", kTemporaryPrefix.data(),
                static_cast<unsigned long long>(random), kTemporarySuffix.data());
  return folder + "/" + name;
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix))
    return false;
  const std::string_view digits = name.substr(kTemporaryPrefix.size(), kTemporaryDigits);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Removes the temporaries in `folder` that no writer holds any more (their program was
// killed before it could remove them), once per folder and process. A writer locks its
// temporary from the moment it exists, so a lock that can be taken means nobody writes it.
void RemoveLeftovers(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  {
    const std::lock_guard lock(mutex);
    if (!cleaned.insert(folder).second) return;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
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

bool AnonymousFilesUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The written bytes waiting for their name: an anonymous file, or one with a temporary
// name. Whatever is left of it goes with it.
struct Pending {
  int Fd = -1;
  std::string Folder;
  std::string Named;  // the temporary name it has, if any
  std::optional<LiveTemporary> Live;

  Pending() = default;
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() {
    if (!Named.empty()) ::unlink(Named.c_str());
    if (Fd >= 0) ::close(Fd);
  }

  // Gives the file a temporary name; `open` makes the file at a name.
  int TakeFreshName(const std::function<int(const std::string&)>& make) {
    std::string name;
    const int error = WithFreshName(
        Folder,
        [&](const std::string& candidate) {
          Live.emplace(candidate);
          const int failed = make(candidate);
          if (failed != 0) Live.reset();
          return failed;
        },
        name);
    if (error == 0) Named = name;
    return error;
  }

  void Renamed() {
    Named.clear();
    Live.reset();
  }
};

// An anonymous file gets its name through /proc, which a chroot or a sandbox may lack (or
// take away while the program runs).
bool CanNameAnonymousFiles() { return ::access("/proc/self/fd", X_OK) == 0; }

std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Makes a named temporary in `pending.Folder`, locked before anyone can look at it as a
// leftover; one a cleaner removed between its creation and the lock is made again.
int OpenNamedTemporary(Pending& pending) {
  for (int tries = 0; tries < 10; ++tries) {
    const int error = pending.TakeFreshName([&](const std::string& name) {
      pending.Fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      return ErrnoOf(pending.Fd >= 0);
    });
    if (error != 0) return error;
    struct stat held {
    }, named{};
    if (::flock(pending.Fd, LOCK_EX) == 0 && ::fstat(pending.Fd, &held) == 0 && held.st_nlink > 0 &&
        ::lstat(pending.Named.c_str(), &named) == 0 && named.st_ino == held.st_ino)
      return 0;
    ::close(pending.Fd);
    pending.Fd = -1;
    pending.Renamed();  // the name is someone else's business now
  }
  return EAGAIN;
}

// Writes `bytes` into a new temporary file in `folder`, with `mode` when given, and syncs it.
int Prepare(Pending& pending, const std::string& folder, std::span<const std::uint8_t> bytes,
            std::optional<mode_t> mode) {
  pending.Folder = folder;
  const bool anonymous = CanNameAnonymousFiles();
  if (anonymous) pending.Fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (pending.Fd >= 0) {
    ::flock(pending.Fd, LOCK_EX);  // held when the file gets a temporary name to replace a file
  } else if (!anonymous || AnonymousFilesUnsupported(errno)) {
    if (const int error = OpenNamedTemporary(pending); error != 0) return error;
  } else {
    return errno;
  }
  int error = mode ? ErrnoOf(::fchmod(pending.Fd, *mode) == 0) : 0;
  if (error == 0) error = ErrnoOf(WriteAll(pending.Fd, bytes));
  if (error == 0) error = ErrnoOf(::fsync(pending.Fd) == 0);
  return error;
}

// Gives the pending file the name `path`: in one rename over what is there when
// `replace`, else only while the name is free (EEXIST when it is not).
int Publish(Pending& pending, const std::string& path, bool replace) {
  if (pending.Named.empty()) {
    const std::string procPath = ProcPathOf(pending.Fd);
    const auto link = [&](const std::string& name) {
      return ErrnoOf(::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0);
    };
    if (!replace) return link(path);
    // A link cannot replace a name; a temporary name can, by a rename.
    if (const int error = pending.TakeFreshName(link); error != 0) return error;
  }
  int error = 0;
  if (replace) {
    error = ErrnoOf(::rename(pending.Named.c_str(), path.c_str()) == 0);
  } else {
#ifdef __EMSCRIPTEN__
    // The browser build's file system is the page's own, with no other writer: a name
    // found free stays free until the rename.
    struct stat taken {};
    error = ::lstat(path.c_str(), &taken) == 0 ? EEXIST
                                               : ErrnoOf(::rename(pending.Named.c_str(), path.c_str()) == 0);
#else
    error =
        ErrnoOf(::renameat2(AT_FDCWD, pending.Named.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0);
#endif
    // File systems without the flag take a hard link, which never replaces either.
    if (error == EINVAL || error == ENOSYS) {
      error = ErrnoOf(::link(pending.Named.c_str(), path.c_str()) == 0);
      if (error == 0) ::unlink(pending.Named.c_str());
    }
  }
  if (error == 0) pending.Renamed();
  return error;
}

// What stands at the target now, and what that means for the new file.
struct Target {
  bool Exists = false;
  bool Same = false;  // a regular file with exactly the new bytes
  std::optional<mode_t> Mode;
};

Result<Target> InspectTarget(const std::string& path, std::span<const std::uint8_t> bytes,
                             const WriteOptions& options) {
  struct stat existing {};
  Target target;
  if (::lstat(path.c_str(), &existing) != 0) return target;  // the open below names the reason
  target.Exists = true;
  if (S_ISDIR(existing.st_mode)) return WriteError(path, "it is a folder");
  if (options.KeepOtherContents) {
    target.Same = S_ISREG(existing.st_mode) && HoldsExactly(path, bytes);
    if (!target.Same) return WriteError(path, std::string(kOtherContentsReason));
    return target;
  }
  if (S_ISLNK(existing.st_mode)) return target;  // replaced as a link; its target's bits are not ours
  if (!S_ISREG(existing.st_mode)) return WriteError(path, "it is not a regular file");
  if ((existing.st_mode & 0222) == 0 && !options.ReplaceReadOnly)
    return WriteError(path, std::string(kReadOnlyReason));
  target.Mode = existing.st_mode & CreationMask();
  return target;
}

// Whether a link may have been put at `path` to make this program write where its owner
// cannot: it belongs to someone else, in a folder where anyone may make names.
bool LinkMayBePlanted(const std::string& path, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return false;
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0) return true;
  return (folder.st_mode & (S_ISVTX | S_IWOTH)) != 0;
}

const char* const kPlantedLinkReason =
    "it is a symbolic link of another user in a folder others may write to; name its target instead";

// A pipe or device, written to as it is: there is nothing to replace.
Status WriteInto(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return WriteError(path, std::strerror(errno));
  int error = ErrnoOf(WriteAll(fd, bytes));
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return WriteError(path, std::strerror(error));
  return Done{};
}

bool IsStreamMode(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode); }

// Where the links from `path` end, each checked as the first one was, for a link whose
// target does not exist yet.
Result<std::string> EndOfLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMostLinkHops; ++hop) {
    struct stat link {};
    if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return current;
    if (LinkMayBePlanted(current, link)) return WriteError(path, kPlantedLinkReason);
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size() - 1);
    if (length < 0) return WriteError(path, std::strerror(errno));
    const std::string next(target.data(), static_cast<std::size_t>(length));
    current = next.starts_with('/') ? next : FolderOf(current) + "/" + next;
  }
  return WriteError(path, std::strerror(ELOOP));
}

}  // namespace

bool HoldsExactly(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::uint64_t>(info.st_size) == bytes.size();
  std::array<std::uint8_t, 65536> chunk{};
  for (std::size_t done = 0; same && done < bytes.size();) {
    const ssize_t got = ::read(fd, chunk.data(), std::min(chunk.size(), bytes.size() - done));
    if (got < 0 && errno == EINTR) continue;
    same = got > 0 && std::memcmp(chunk.data(), bytes.data() + done, static_cast<std::size_t>(got)) == 0;
    done += got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  ::close(fd);
  return same;
}

Status AtomicWriter::Write(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (!options_.WriteThrough) return WriteAt(path, bytes);
  struct stat link {};
  const bool exists = ::lstat(path.c_str(), &link) == 0;
  if (!exists || !S_ISLNK(link.st_mode))
    return exists && IsStreamMode(link.st_mode) ? WriteInto(path, bytes) : WriteAt(path, bytes);
  if (LinkMayBePlanted(path, link)) return WriteError(path, kPlantedLinkReason);
  struct stat pointed {};
  if (::stat(path.c_str(), &pointed) == 0) {
    if (IsStreamMode(pointed.st_mode)) return WriteInto(path, bytes);
    if (S_ISDIR(pointed.st_mode)) return WriteError(path, "it is a folder");
    // The real file is replaced beside itself, so that the link still leads to it.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return WriteError(path, std::strerror(errno));
    const std::string realPath(real);
    std::free(real);
    return WriteAt(realPath, bytes);
  }
  if (errno != ENOENT) return WriteError(path, std::strerror(errno));
  const Result<std::string> end = EndOfLinks(path);
  if (!end) return end.Failure();
  return WriteAt(end.Value(), bytes);
}

Status AtomicWriter::WriteAt(const std::string& path, std::span<const std::uint8_t> bytes) {
  // A name that appears between the look and the write is looked at again, a few times.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const Result<Target> inspected = InspectTarget(path, bytes, options_);
    if (!inspected) return inspected.Failure();
    const Target& target = inspected.Value();
    if (target.Same) return Done{};
    if (!target.Exists) {
      const Result<bool> created = Create(path, bytes);
      if (!created) return created.Failure();
      if (created.Value()) return Done{};
      continue;
    }
    RemoveLeftovers(FolderOf(path));
    Pending pending;
    int error = Prepare(pending, FolderOf(path), bytes, target.Mode);
    if (error == 0) error = Publish(pending, path, true);
    if (error != 0) return WriteError(path, std::strerror(error));
    unsyncedFolders_.insert(pending.Folder);
    return Done{};
  }
  return WriteError(path, "other programs keep changing it");
}

Result<bool> AtomicWriter::Create(const std::string& path, std::span<const std::uint8_t> bytes) {
  const std::string folder = FolderOf(path);
  RemoveLeftovers(folder);
  Pending pending;
  int error = Prepare(pending, folder, bytes, std::nullopt);
  if (error == 0) error = Publish(pending, path, false);
  if (error == EEXIST) return false;
  if (error != 0) return WriteError(path, std::strerror(error));
  unsyncedFolders_.insert(folder);
  return true;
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
