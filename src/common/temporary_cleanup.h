#pragma once

#include <string>

namespace tapirex::common {

// Temporary files that an interrupted program must not leave behind. A program calls
// InstallTemporaryCleanup once at start; from then on SIGINT, SIGTERM and SIGHUP remove
// every temporary file still listed, then end the program as the signal would have.
void InstallTemporaryCleanup();

// Lists `path` for removal on a signal while this object lives; the file itself is not
// touched when the object goes. A path that does not fit a slot, or a full list, is simply
// not listed: the write still works, only the cleanup on a signal is lost.
class LiveTemporary {
 public:
  explicit LiveTemporary(const std::string& path);
  ~LiveTemporary();
  LiveTemporary(const LiveTemporary&) = delete;
  LiveTemporary& operator=(const LiveTemporary&) = delete;

 private:
  int slot_ = -1;
};

}  // namespace tapirex::common
