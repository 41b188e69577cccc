#pragma once

// The reports of a scan as text, JSON and CSV: written once here, so that the command line
// and the web page print the same bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "recovery/program_files.h"
#include "recovery/scan.h"

namespace tapirex::report {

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
std::string TextReport(const std::vector<RecordingScan>& recordings, const ReportStyle& style);

// {"schema": 1, "recordings": [...]} on one line, the layout the README documents.
std::string JsonReport(const std::vector<RecordingScan>& recordings);

// A header line, then one line per program, and one for each recording that gave none
// (with its status, and the error that stopped it).
std::string CsvReport(const std::vector<RecordingScan>& recordings);

}  // namespace tapirex::report
