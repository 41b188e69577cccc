#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_identity.h"
#include "recovery/tape_program.h"

namespace tapirex::recovery {

// What became of one program's image.
enum class FileOutcome {
  Written,    // a new file
  Replaced,   // a file of that name with other contents was replaced (asked for with Force)
  Unchanged,  // a file with exactly these bytes was there already, and was left alone
  Failed,     // see Failure
  // Not written: both copies pass their checksums with other bytes, and nobody asked to
  // keep both readings (KeepDoubtful). Path is empty.
  Withheld,
};

struct ImageFile {
  std::string Path;
  FileOutcome Outcome = FileOutcome::Failed;
  std::optional<common::Error> Failure;
};

// One program's image; for an ambiguous program kept with KeepDoubtful, the image as copy 1
// read it ("<name>.copy1.mzt"), with copy 2's reading beside it.
struct ProgramFile : ImageFile {
  std::optional<ImageFile> SecondCopy;
};

struct ProgramFileOptions {
  // The recording the programs came from: never replaced by an image, whatever its name.
  std::optional<common::FileIdentity> Recording;
  // Replace an existing file with other contents (a read-only one too) instead of giving
  // the new image a numbered name beside it.
  bool Force = false;
  // The images' extension: emulators take the same layout as mzt, mzf or m12.
  std::string Extension = "mzt";
  // Write both readings of a program whose copies each pass their checksum with other
  // bytes, as "<name>.copy1.mzt" and "<name>.copy2.mzt"; else neither is written.
  bool KeepDoubtful = false;
};

// Whether the program's copies each pass their checksum with other bytes, so that neither
// reading can be called the program.
bool Doubtful(const TapeProgram& program);

// The file each program's image goes to in `folder` when nothing is in the way, named as
// WriteProgramFiles names them (the recording itself never taken); one path per program,
// in order. A doubtful program's is copy 1's with KeepDoubtful, else its ".bad" name.
std::vector<std::string> ProgramFilePaths(const std::vector<TapeProgram>& programs, const std::string& folder,
                                          const std::string& baseName,
                                          const ProgramFileOptions& options = {});

// Writes each program's image into `folder` as "<name>.mzt", or "<name>.bad.mzt" when it
// did not verify (a doubtful one as KeepDoubtful says), each file whole or not at all. Names come from the
// headers, made safe and numbered on repeats ("<name>_2.mzt"); `baseName` (the recording's name without its
// extension) stands in for a missing or unusable one. A name already used on disk by
// other contents gives the new image a number ("<name>-2.mzt") unless Force; the same
// contents are left as they are. One entry per program, in order.
std::vector<ProgramFile> WriteProgramFiles(const std::vector<TapeProgram>& programs,
                                           const std::string& folder, const std::string& baseName,
                                           const ProgramFileOptions& options = {});

}  // namespace tapirex::recovery
