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
// The reason given when a file with other contents is kept (WriteOptions::KeepOtherContents).
inline constexpr std::string_view kOtherContentsReason = "a file with other contents is there";

struct WriteOptions {
  // An existing file that nobody may write (chmod a-w) is kept unless this is set.
  bool ReplaceReadOnly = false;
  // An existing file with other contents (or a link, or anything else) is kept and the
  // write refused; one with the same bytes is left as it is and the write succeeds.
  bool KeepOtherContents = false;
  // The path was named by a person, as an output on a command line: a symbolic link there
  // is written through to what it points to (a pipe or a device is written to as it is, a
  // regular file replaced beside itself), unless the link belongs to someone else in a
  // folder that others may write to, which is how links are planted to make a program
  // overwrite what its user can write.
  bool WriteThrough = false;
};

// Writes whole files so that a failure never leaves a truncated or half-written one: the
// bytes go to a temporary file in the target's folder (an anonymous one where the file
// system has them), which takes the target's name only once every byte is on disk. On
// failure nothing of the attempt is left, an existing file at the target is unchanged,
// and the error names the path and the reason. A name that is free is taken with an
// exclusive create, so a file another process puts there meanwhile is never replaced.
//
// Without WriteThrough a symbolic link at the target is replaced itself; what it points
// to is never written. A replaced regular file's permissions carry over, less setuid,
// setgid and sticky bits and less what the umask takes from a new file. A target that is
// neither a file nor a link (a folder, a device) is refused.
//
// Temporary files carry a lock while they are written; one left by a program that was
// killed is removed the next time a writer uses its folder.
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

  // Writes a new file at `path` and never replaces anything: false when the name is taken,
  // even by a file made while this one was being written.
  Result<bool> Create(const std::string& path, std::span<const std::uint8_t> bytes);

  // Makes the new names durable. Best effort: the files are complete whatever happens here.
  void SyncFolders();

 private:
  Status WriteAt(const std::string& path, std::span<const std::uint8_t> bytes);

  WriteOptions options_;
  std::set<std::string> unsyncedFolders_;
};

// One file, written and made durable by an AtomicWriter of its own.
Status WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           WriteOptions options = {});

// Whether the regular file at `path` holds exactly `bytes` (links not followed).
bool HoldsExactly(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace tapirex::common
