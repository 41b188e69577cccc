#pragma once

#include <set>
#include <string>

namespace tapirex::report {

// A recording's name for its images' fallback names and its own output folder: its file
// name without the extension, made safe (recovery::SafeRecordingName); "stdin" for
// standard input ("-").
std::string RecordingName(const std::string& path);

// Hands out one output folder name per recording, numbering repeats ("tape", "tape-2");
// letter case is ignored, so two tapes named "Tape" and "tape" stay apart on any disk.
class RecordingFolders {
 public:
  std::string Next(const std::string& path);

 private:
  std::set<std::string> taken_;  // lower-cased
};

}  // namespace tapirex::report
