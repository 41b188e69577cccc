// tapirex-cli scan: finds, reads and verifies every program on a recording with no
// settings, writes each as a tape image and reports what it found.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "common/atomic_file.h"
#include "common/file_identity.h"
#include "common/text_format.h"
#include "intake/full_resolution.h"
#include "json_writer.h"
#include "output_folder.h"
#include "recovery/file_naming.h"
#include "recovery/program_files.h"
#include "recovery/scan.h"
#include "recovery/scan_report.h"

namespace tapirex::cli {
namespace {

constexpr const char* kScanUsage =
    "Usage: tapirex-cli scan RECORDING [-o DIR] [--json] [--channel left|right|best] [--force]\n"
    "\n"
    "Finds every program on RECORDING (any WAV: 8 to 32 bits, integer or float, any rate,\n"
    "either polarity, MZ-700 or MZ-80B/2000 timing), reads each block, uses the second copy\n"
    "or merges and repairs the two copies when the first does not verify, and writes each\n"
    "program as NAME.mzt (128-byte header, then the body), named after its header. A\n"
    "program that does not verify is still written, as NAME.bad.mzt, and the report gives\n"
    "where it is damaged.\n"
    "\n"
    "Options:\n"
    "  -o DIR            write the images into DIR, made if missing (default: beside the\n"
    "                    recording, or the current folder when it is not a file: a pipe)\n"
    "  --force           replace images that are read-only\n"
    "  --json            print one JSON object instead of text:\n"
    "                    {\"recording\", \"rate\", \"programs\": [{\"name\", \"attribute\",\n"
    "                    \"size\", \"load\", \"exec\", \"file\", \"verified\", \"header\", \"body\"}]}\n"
    "                    where header and body are {\"status\", \"repaired_bits\", \"copies\",\n"
    "                    \"copies_differ\", \"source\", \"family\", \"position\",\n"
    "                    \"failure_position\", \"failure_time\", \"damaged\", \"damaged_count\"}\n"
    "                    or null when the block was not found; source is copy1, copy2,\n"
    "                    merged or repaired; damaged lists [first, last] image offsets of\n"
    "                    the bytes in doubt; copies_differ counts bytes the two copies read\n"
    "                    surely but differently\n"
    "  --channel WHICH   the channel of a stereo recording to read: left, right, or best\n"
    "                    (the one with the most signal; the default)\n"
    "\n"
    "Exit status: 0 when every program found verified; 1 when any did not, or none was\n"
    "found; 2 for usage errors, recordings that cannot be read and images that cannot be\n"
    "written.\n";

// Progress is worth showing only for recordings this long, in samples at 22050/s.
constexpr std::int64_t kProgressAfterSamples = 22050 * 60;

struct ScanOptions {
  std::string Recording;
  std::optional<std::string> OutputFolder;
  bool Json = false;
  intake::ChannelChoice Channel = intake::ChannelChoice::Best;
  bool Force = false;
};

std::optional<ScanOptions> ParseOptions(const std::vector<std::string>& args) {
  ScanOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "-o" && hasValue) {
      options.OutputFolder = args[++i];
    } else if (arg == "--json") {
      options.Json = true;
    } else if (arg == "--force") {
      options.Force = true;
    } else if (arg == "--channel" && hasValue) {
      const std::string& which = args[++i];
      if (which == "left")
        options.Channel = intake::ChannelChoice::Left;
      else if (which == "right")
        options.Channel = intake::ChannelChoice::Right;
      else if (which == "best")
        options.Channel = intake::ChannelChoice::Best;
      else
        return std::nullopt;
    } else if (!arg.empty() && arg[0] == '-') {
      return std::nullopt;
    } else if (options.Recording.empty()) {
      options.Recording = arg;
    } else {
      return std::nullopt;
    }
  }
  if (options.Recording.empty()) return std::nullopt;
  return options;
}

std::string RangesJson(const std::vector<recovery::ByteRange>& ranges) {
  std::string json = "[";
  for (std::size_t i = 0; i < ranges.size(); ++i)
    json +=
        (i > 0 ? ", [" : "[") + std::to_string(ranges[i].First) + ", " + std::to_string(ranges[i].Last) + "]";
  return json + "]";
}

std::string BlockJson(const std::optional<recovery::BlockReport>& block) {
  if (!block) return "null";
  std::string json = "{\"status\": " + JsonString(block->Status) +
                     ", \"repaired_bits\": " + std::to_string(block->RepairedBits) +
                     ", \"copies\": " + std::to_string(block->Copies) +
                     ", \"copies_differ\": " + std::to_string(block->CopiesDiffer) +
                     ", \"source\": " + JsonString(block->Source) +
                     ", \"family\": " + JsonString(block->Family) +
                     ", \"position\": " + std::to_string(block->Position);
  if (block->FailurePosition)
    json += ", \"failure_position\": " + std::to_string(*block->FailurePosition) +
            ", \"failure_time\": " + *block->FailureSeconds;
  else
    json += ", \"failure_position\": null, \"failure_time\": null";
  return json + ", \"damaged\": " + RangesJson(block->Damaged) +
         ", \"damaged_count\": " + std::to_string(block->DamagedCount) + "}";
}

void PrintText(const recovery::ScanResult& scan, const std::vector<recovery::ProgramFile>& files) {
  std::printf("%zu program%s found\n", scan.Programs.size(), scan.Programs.size() == 1 ? "" : "s");
  for (std::size_t i = 0; i < scan.Programs.size(); ++i) {
    const recovery::TapeProgram& program = scan.Programs[i];
    std::printf("%s\n", recovery::ProgramLine(i + 1, program).c_str());
    std::printf(
        "   header: %s\n",
        recovery::BlockLine(recovery::ReportBlock(program, recovery::BlockKind::Header, scan.SampleRate))
            .c_str());
    std::printf(
        "   body:   %s\n",
        recovery::BlockLine(recovery::ReportBlock(program, recovery::BlockKind::Body, scan.SampleRate))
            .c_str());
    if (files[i].Failure)
      std::printf("   file:   not written: %s\n", files[i].Failure->Message.c_str());
    else
      std::printf("   file:   %s\n", files[i].Path.c_str());
  }
}

void PrintJson(const std::string& recording, const recovery::ScanResult& scan,
               const std::vector<recovery::ProgramFile>& files) {
  std::string json = "{\"recording\": " + JsonString(recording) +
                     ", \"rate\": " + std::to_string(scan.SampleRate) + ", \"programs\": [";
  for (std::size_t i = 0; i < scan.Programs.size(); ++i) {
    const recovery::TapeProgram& program = scan.Programs[i];
    const recovery::HeaderFields& f = program.Fields;
    if (i > 0) json += ", ";
    json += "{\"name\": " + JsonString(recovery::ProgramName(program)) +
            ", \"attribute\": " + std::to_string(f.Attribute) + ", \"size\": " + std::to_string(f.Size) +
            ", \"load\": " + std::to_string(f.Load) + ", \"exec\": " + std::to_string(f.Exec) +
            ", \"file\": " + (files[i].Failure ? std::string("null") : JsonString(files[i].Path)) +
            ", \"verified\": " + (program.Verified() ? "true" : "false") + ", \"header\": " +
            BlockJson(recovery::ReportBlock(program, recovery::BlockKind::Header, scan.SampleRate)) +
            ", \"body\": " +
            BlockJson(recovery::ReportBlock(program, recovery::BlockKind::Body, scan.SampleRate)) + "}";
  }
  std::printf("%s]}\n", json.c_str());
}

}  // namespace

int RunScanCommand(const std::vector<std::string>& args) {
  if (AsksForHelp(args)) {
    std::fputs(kScanUsage, stdout);
    return kExitOk;
  }
  const std::optional<ScanOptions> options = ParseOptions(args);
  if (!options) {
    std::fputs(kScanUsage, stderr);
    return kExitUsage;
  }
  common::Result<intake::FullResolutionRecording> loaded =
      intake::LoadFullResolution(options->Recording, options->Channel);
  if (!loaded) {
    std::fprintf(stderr, "tapirex-cli scan: %s\n", loaded.Failure().Message.c_str());
    return kExitUsage;
  }
  const std::span<const float> samples = loaded.Value().Samples;

  recovery::ProgressCallback progress;
  const bool showProgress =
      isatty(fileno(stderr)) != 0 && static_cast<std::int64_t>(samples.size()) > kProgressAfterSamples;
  if (showProgress)
    progress = [](double done) { std::fprintf(stderr, "\rscanning %3d%%", static_cast<int>(done * 100)); };
  const recovery::ScanResult scan = recovery::ScanRecording(samples, loaded.Value().SampleRate, progress);
  if (showProgress) std::fputs("\r              \r", stderr);

  const std::filesystem::path recordingPath(options->Recording);
  const std::optional<common::FileIdentity> recordingIdentity = common::IdentityOf(options->Recording);
  const std::string folder = options->OutputFolder.value_or(OutputsBelongBeside(options->Recording) &&
                                                                    recordingPath.has_parent_path()
                                                                ? recordingPath.parent_path().string()
                                                                : ".");
  // A folder named with -o is made when it is missing, as a person asking for it expects.
  if (options->OutputFolder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      std::fprintf(stderr, "tapirex-cli scan: Cannot create folder %s: %s\n", folder.c_str(),
                   error.message().c_str());
      return kExitUsage;
    }
  }
  const std::vector<recovery::ProgramFile> files =
      recovery::WriteProgramFiles(scan.Programs, folder, recordingPath.stem().string(),
                                  {.Recording = recordingIdentity, .ReplaceReadOnly = options->Force});

  if (options->Json)
    PrintJson(options->Recording, scan, files);
  else
    PrintText(scan, files);

  bool writeFailed = false;
  for (const recovery::ProgramFile& file : files) {
    if (!file.Failure) continue;
    std::fprintf(stderr, "tapirex-cli scan: %s%s\n", file.Failure->Message.c_str(),
                 file.Failure->Message.ends_with(common::kReadOnlyReason) ? " (--force replaces it)" : "");
    writeFailed = true;
  }
  if (writeFailed) return kExitUsage;
  if (scan.Programs.empty()) return kExitFailedBlock;
  for (const recovery::TapeProgram& program : scan.Programs)
    if (!program.Verified()) return kExitFailedBlock;
  return kExitOk;
}

}  // namespace tapirex::cli
