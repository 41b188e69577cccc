#include "recovery/program_files.h"

#include <filesystem>

#include "common/atomic_file.h"
#include "recovery/file_naming.h"

namespace tapirex::recovery {
namespace {

bool IsTheRecording(const std::string& path, const ProgramFileOptions& options) {
  if (!options.Recording) return false;
  const std::optional<common::FileIdentity> there = common::IdentityOf(path);
  return there && there->SameFileAs(*options.Recording);
}

}  // namespace

std::vector<std::string> ProgramFilePaths(const std::vector<TapeProgram>& programs, const std::string& folder,
                                          const std::string& baseName, const ProgramFileOptions& options) {
  std::vector<std::string> paths;
  OutputNames names(baseName);
  int number = 0;
  for (const TapeProgram& program : programs) {
    ++number;
    const std::string headerName = program.Header ? DecodeSharpName(program.Fields.Name) : "";
    const char* suffix = program.Verified() ? ".mzt" : ".bad.mzt";
    std::string path;
    // A recording named like an image keeps its name; the image takes the next one.
    do {
      path = (std::filesystem::path(folder) / names.Next(headerName, number, suffix)).string();
    } while (IsTheRecording(path, options));
    paths.push_back(std::move(path));
  }
  return paths;
}

std::vector<ProgramFile> WriteProgramFiles(const std::vector<TapeProgram>& programs,
                                           const std::string& folder, const std::string& baseName,
                                           const ProgramFileOptions& options) {
  std::vector<ProgramFile> files;
  common::AtomicWriter writer({.ReplaceReadOnly = options.ReplaceReadOnly});
  const std::vector<std::string> paths = ProgramFilePaths(programs, folder, baseName, options);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const TapeProgram& program = programs[i];
    ProgramFile file;
    file.Path = paths[i];
    const std::vector<std::uint8_t> image = program.Image();
    const common::Status written = writer.Write(file.Path, image);
    if (!written) file.Failure = written.Failure();
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace tapirex::recovery
