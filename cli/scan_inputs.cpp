#include "scan_inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "intake/audio_extensions.h"

namespace tapirex::cli {
namespace fs = std::filesystem;

common::Result<std::vector<std::string>> ExpandRecordings(const std::vector<std::string>& inputs) {
  std::vector<std::string> recordings;
  for (const std::string& input : inputs) {
    std::error_code error;
    if (input == kStandardInput || !fs::is_directory(input, error)) {
      recordings.push_back(input);
      continue;
    }
    std::vector<std::string> found;
    fs::recursive_directory_iterator entry(input, fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
      if (entry->is_regular_file(error) && intake::HasAudioExtension(entry->path().string()))
        found.push_back(entry->path().string());
    }
    if (error) return common::Error{"Cannot read folder " + input + ": " + error.message()};
    std::sort(found.begin(), found.end());
    recordings.insert(recordings.end(), found.begin(), found.end());
  }
  return recordings;
}

}  // namespace tapirex::cli
