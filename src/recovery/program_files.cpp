#include "recovery/program_files.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <optional>

#include "common/atomic_file.h"
#include "common/file_name_limit.h"
#include "recovery/file_naming.h"
#include "recovery/scan_report.h"

namespace tapirex::recovery {
namespace {

// Enough for any folder a person keeps; past it something is wrong with the folder.
constexpr int kMostNumberedNames = 10000;

// What the image meets at a name in the folder.
enum class Place {
  Free,     // nothing there: write
  Same,     // these very bytes: leave them
  Replace,  // other contents that Force lets go
  Taken,    // other contents to keep, the recording itself, a folder, a device
};

bool IsTheRecording(const std::string& path, const ProgramFileOptions& options) {
  struct stat existing {};
  return options.Recording && ::lstat(path.c_str(), &existing) == 0 &&
         options.Recording->Device == static_cast<std::uint64_t>(existing.st_dev) &&
         options.Recording->Inode == static_cast<std::uint64_t>(existing.st_ino);
}

Place PlaceAt(const std::string& path, const std::vector<std::uint8_t>& image,
              const ProgramFileOptions& options) {
  struct stat existing {};
  // Anything else that stops a look (a file where the folder should be) is for the
  // writer to name.
  if (::lstat(path.c_str(), &existing) != 0) return Place::Free;
  if (IsTheRecording(path, options)) return Place::Taken;
  if (S_ISREG(existing.st_mode) && static_cast<std::uint64_t>(existing.st_size) == image.size() &&
      common::HoldsExactly(path, image))
    return Place::Same;
  // A link is never followed: with Force it is replaced itself.
  if ((S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode)) && options.Force) return Place::Replace;
  return Place::Taken;
}

// `name`, or when `taken` says so "<stem>-2<suffix>", "-3", ... (a name also claimed from
// `names`); empty when every number is taken.
template <typename Taken>
std::string FirstFreeName(const std::string& folder, const std::string& name, const std::string& suffix,
                          OutputNames& names, Taken taken) {
  const std::string stem = name.substr(0, name.size() - suffix.size());
  for (int number = 1; number <= kMostNumberedNames; ++number) {
    std::string candidate = name;
    if (number > 1) {
      const std::string ending = "-" + std::to_string(number) + suffix;
      candidate = common::FitStem(stem, ending.size()) + ending;
      if (!names.Claim(candidate)) continue;
    }
    std::string path = (std::filesystem::path(folder) / candidate).string();
    if (!taken(path)) return path;
  }
  return {};
}

// The image written at `name` in `folder`, or beside it under the first free number. A
// free name is taken by an exclusive create, so that another process writing into the
// same folder at the same time never loses a file: a name it took meanwhile is looked at
// again (its bytes may be these very ones) and then passed over.
ImageFile PlaceImage(const std::string& folder, const std::string& name, const std::string& suffix,
                     const std::vector<std::uint8_t>& image, const ProgramFileOptions& options,
                     OutputNames& names, common::AtomicWriter& writer) {
  ImageFile file;
  std::optional<common::Error> failure;
  file.Path = FirstFreeName(folder, name, suffix, names, [&](const std::string& path) {
    for (int look = 0; look < 2; ++look) {
      switch (PlaceAt(path, image, options)) {
        case Place::Taken: return true;
        case Place::Same: file.Outcome = FileOutcome::Unchanged; return false;
        case Place::Replace: {
          const common::Status written = writer.Write(path, image);
          if (written)
            file.Outcome = FileOutcome::Replaced;
          else
            failure = written.Failure();
          return false;
        }
        case Place::Free: {
          const common::Result<bool> created = writer.Create(path, image);
          if (!created) {
            failure = created.Failure();
            return false;
          }
          if (created.Value()) {
            file.Outcome = FileOutcome::Written;
            return false;
          }
          break;  // taken meanwhile: look again
        }
      }
    }
    return true;
  });
  if (file.Path.empty()) {
    file.Path = (std::filesystem::path(folder) / name).string();
    file.Failure = common::Error{"Cannot write " + file.Path + ": every numbered name beside it is taken"};
  }
  if (failure) {
    file.Outcome = FileOutcome::Failed;
    file.Failure = failure;
  }
  return file;
}

std::string SuffixFor(const TapeProgram& program, const ProgramFileOptions& options, int copy = 0) {
  if (copy > 0) return ".copy" + std::to_string(copy) + "." + options.Extension;
  return (program.Verified() ? "." : ".bad.") + options.Extension;
}

// The names of a doubtful program's two images, from one stem so that they lie side by side.
std::array<std::string, 2> CopyNames(const TapeProgram& program, int number,
                                     const ProgramFileOptions& options, OutputNames& names) {
  const std::string first = SuffixFor(program, options, 1);
  const std::string second = SuffixFor(program, options, 2);
  std::array<std::string, 2> both;
  both[0] = names.Next(ProgramName(program), number, first);
  both[1] = both[0].substr(0, both[0].size() - first.size()) + second;
  if (!names.Claim(both[1])) both[1] = names.Next(ProgramName(program), number, second);
  return both;
}

}  // namespace

bool Doubtful(const TapeProgram& program) {
  return program.Evidence() == EvidenceLevel::Ambiguous && program.CopyImages().has_value();
}

std::vector<std::string> ProgramFilePaths(const std::vector<TapeProgram>& programs, const std::string& folder,
                                          const std::string& baseName, const ProgramFileOptions& options) {
  std::vector<std::string> paths;
  OutputNames names(baseName);
  int number = 0;
  const auto free = [&](const std::string& name, const std::string& suffix) {
    return FirstFreeName(folder, name, suffix, names,
                         [&](const std::string& path) { return IsTheRecording(path, options); });
  };
  for (const TapeProgram& program : programs) {
    ++number;
    if (Doubtful(program) && options.KeepDoubtful) {
      paths.push_back(free(CopyNames(program, number, options, names)[0], SuffixFor(program, options, 1)));
      continue;
    }
    const std::string suffix = SuffixFor(program, options);
    paths.push_back(free(names.Next(ProgramName(program), number, suffix), suffix));
  }
  return paths;
}

std::vector<ProgramFile> WriteProgramFiles(const std::vector<TapeProgram>& programs,
                                           const std::string& folder, const std::string& baseName,
                                           const ProgramFileOptions& options) {
  std::vector<ProgramFile> files;
  OutputNames names(baseName);
  common::AtomicWriter writer({.ReplaceReadOnly = options.Force});
  int number = 0;
  for (const TapeProgram& program : programs) {
    ++number;
    ProgramFile file;
    if (!Doubtful(program)) {
      const std::string suffix = SuffixFor(program, options);
      static_cast<ImageFile&>(file) = (PlaceImage(folder, names.Next(ProgramName(program), number, suffix),
                                                  suffix, program.Image(), options, names, writer));
    } else if (!options.KeepDoubtful) {
      file.Outcome = FileOutcome::Withheld;
    } else {
      const std::array<std::vector<std::uint8_t>, 2> images = *program.CopyImages();
      const std::array<std::string, 2> copyNames = CopyNames(program, number, options, names);
      static_cast<ImageFile&>(file) = (PlaceImage(folder, copyNames[0], SuffixFor(program, options, 1),
                                                  images[0], options, names, writer));
      file.SecondCopy =
          PlaceImage(folder, copyNames[1], SuffixFor(program, options, 2), images[1], options, names, writer);
    }
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace tapirex::recovery
