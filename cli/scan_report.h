#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "recovery/program_files.h"
#include "recovery/scan.h"

namespace tapirex::cli {

// One recording of a scan: what was found on it and where its images went.
struct RecordingScan {
  std::string Path;                      // as given; "-" for standard input
  std::optional<common::Error> Failure;  // it could not be read, or its folder not made
  std::int32_t Channels = 0;
  std::vector<std::string> Warnings;  // what the user should know about how it was read
  recovery::ScanResult Scan;
  std::vector<recovery::ProgramFile> Files;  // one per program; none when only listed
};

struct ReportStyle {
  bool Listing = false;  // nothing was written: no file lines
};

// The text report; with several recordings each one's lines are headed by its path.
void PrintTextReport(const std::vector<RecordingScan>& recordings, const ReportStyle& style);

// {"schema": 1, "recordings": [...]}, the layout the README documents.
void PrintJsonReport(const std::vector<RecordingScan>& recordings);

// A header line, then one line per program.
void PrintCsvReport(const std::vector<RecordingScan>& recordings);

}  // namespace tapirex::cli
