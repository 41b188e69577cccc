#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_identity.h"
#include "recovery/tape_program.h"

namespace tapirex::recovery {

// Where one program's image went, or why it could not be written.
struct ProgramFile {
  std::string Path;
  std::optional<common::Error> Failure;
};

struct ProgramFileOptions {
  // The recording the programs came from: never replaced by an image, whatever its name.
  std::optional<common::FileIdentity> Recording;
  // Replace existing images that are read-only rather than refusing them.
  bool ReplaceReadOnly = false;
};

// The file each program's image goes to in `folder`, named as WriteProgramFiles names
// them; one path per program, in order.
std::vector<std::string> ProgramFilePaths(const std::vector<TapeProgram>& programs, const std::string& folder,
                                          const std::string& baseName,
                                          const ProgramFileOptions& options = {});

// Writes each program's image into `folder` as "<name>.mzt", or "<name>.bad.mzt" when it
// did not verify, each file whole or not at all. Names come from the headers, made safe
// and numbered on repeats; `baseName` (the recording's name without its extension) stands
// in for a missing or unusable one. One entry per program, in order.
std::vector<ProgramFile> WriteProgramFiles(const std::vector<TapeProgram>& programs,
                                           const std::string& folder, const std::string& baseName,
                                           const ProgramFileOptions& options = {});

}  // namespace tapirex::recovery
