#include "report/recording_folders.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "recovery/file_naming.h"

namespace tapirex::report {

std::string RecordingName(const std::string& path) {
  if (path == "-") return "stdin";
  return recovery::SafeRecordingName(std::filesystem::path(path).stem().string());
}

std::string RecordingFolders::Next(const std::string& path) {
  const std::string name = RecordingName(path);
  std::string folder = name;
  for (int number = 2;; ++number) {
    std::string lower = folder;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (taken_.insert(lower).second) return folder;
    folder = name + "-" + std::to_string(number);
  }
}

}  // namespace tapirex::report
