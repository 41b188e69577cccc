#include "scan_inputs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "intake/audio_extensions.h"

namespace tapirex::cli {
namespace fs = std::filesystem;
namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (!IsDigit(a[i]) || !IsDigit(b[j])) {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i, ++j;
      continue;
    }
    // Two numbers: the one with more digits after its leading zeros is larger; of equal
    // length, the first differing digit decides; equal values, the one with fewer zeros first.
    const std::size_t startA = i, startB = j;
    while (i < a.size() && a[i] == '0') ++i;
    while (j < b.size() && b[j] == '0') ++j;
    const std::size_t valueA = i, valueB = j;
    while (i < a.size() && IsDigit(a[i])) ++i;
    while (j < b.size() && IsDigit(b[j])) ++j;
    if (i - valueA != j - valueB) return i - valueA < j - valueB;
    const int order = a.compare(valueA, i - valueA, b, valueB, j - valueB);
    if (order != 0) return order < 0;
    if (valueA - startA != valueB - startB) return valueA - startA < valueB - startB;
  }
  return a.size() - i < b.size() - j;
}

common::Result<ScanInputs> ExpandRecordings(const std::vector<std::string>& inputs) {
  ScanInputs expanded;
  for (const std::string& input : inputs) {
    std::error_code error;
    if (input == kStandardInput || !fs::is_directory(input, error)) {
      expanded.Recordings.push_back(input);
      continue;
    }
    std::vector<std::string> found;
    fs::recursive_directory_iterator entry(input, fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
      if (entry->path().filename().string().starts_with('.')) {
        expanded.Skipped.push_back(entry->path().string());
        if (entry->is_directory(error)) entry.disable_recursion_pending();
        continue;
      }
      if (entry->is_regular_file(error) && intake::HasAudioExtension(entry->path().string()))
        found.push_back(entry->path().string());
    }
    if (error) return common::Error{"Cannot read folder " + input + ": " + error.message()};
    std::sort(found.begin(), found.end(), NaturalLess);
    expanded.Recordings.insert(expanded.Recordings.end(), found.begin(), found.end());
  }
  return expanded;
}

}  // namespace tapirex::cli
