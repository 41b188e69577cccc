#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace tapirex::common {

// The reason given when a read-only file is kept.
inline constexpr std::string_view kReadOnlyReason = "the file is read-only";

struct WriteOptions {
  // An existing file that nobody may write (chmod a-w) is kept unless this is set.
  bool ReplaceReadOnly = false;
};

// Writes whole files so that a failure never leaves a truncated or half-written one: the
// bytes go to a temporary file in the target's folder (an anonymous one where the file
// system has them), which takes the target's name only once every byte is on disk. On
// failure nothing of the attempt is left, an existing file at the target is unchanged,
// and the error names the path and the reason.
//
// A symbolic link at the target is replaced itself; what it points to is never written.
// A replaced regular file's permissions carry over, less setuid, setgid and sticky bits
// and less what the umask takes from a new file. A target that is neither a file nor a
// link (a folder, a device) is refused.
//
// Each file is synced once as it is written; the folders that received files are synced
// once each by SyncFolders, or when the writer goes.
class AtomicWriter {
 public:
  explicit AtomicWriter(WriteOptions options = {}) : options_(options) {}
  ~AtomicWriter() { SyncFolders(); }
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;

  Status Write(const std::string& path, std::span<const std::uint8_t> bytes);

  // Makes the new names durable. Best effort: the files are complete whatever happens here.
  void SyncFolders();

 private:
  WriteOptions options_;
  std::set<std::string> unsyncedFolders_;
};

// One file, written and made durable by an AtomicWriter of its own.
Status WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           WriteOptions options = {});

}  // namespace tapirex::common
