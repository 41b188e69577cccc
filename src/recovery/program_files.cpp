#include "recovery/program_files.h"

#include <filesystem>

#include "common/atomic_file.h"
#include "recovery/file_naming.h"

namespace tapirex::recovery {

std::vector<ProgramFile> WriteProgramFiles(const std::vector<TapeProgram>& programs,
                                           const std::string& folder,
                                           const std::string& baseName) {
  std::vector<ProgramFile> files;
  OutputNames names(baseName);
  int number = 0;
  for (const TapeProgram& program : programs) {
    ++number;
    const std::string headerName = program.Header ? DecodeSharpName(program.Fields.Name) : "";
    const std::string stem = names.Next(headerName, number);
    const std::string fileName = stem + (program.Verified() ? ".mzt" : ".bad.mzt");
    ProgramFile file;
    file.Path = (std::filesystem::path(folder) / fileName).string();
    const std::vector<std::uint8_t> image = program.Image();
    const common::Status written = common::WriteFileAtomically(file.Path, image);
    if (!written) file.Failure = written.Failure();
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace tapirex::recovery
