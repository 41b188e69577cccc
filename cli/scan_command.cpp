// tapirex-cli scan: finds, reads and verifies every program on one or more recordings with
// no settings, writes each as a tape image and reports what it found.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "advice.h"
#include "command_line.h"
#include "commands.h"
#include "common/atomic_file.h"
#include "common/file_identity.h"
#include "common/text_format.h"
#include "contents_output.h"
#include "intake/full_resolution.h"
#include "intake/standard_input.h"
#include "output_folder.h"
#include "progress_line.h"
#include "recovery/program_files.h"
#include "recovery/recovery_rules.h"
#include "recovery/scan.h"
#include "report/recording_folders.h"
#include "report/recording_report.h"
#include "scan_inputs.h"

namespace tapirex::cli {

using report::RecordingScan;
namespace {

namespace fs = std::filesystem;

constexpr const char* kScanUsage =
    "Usage: tapirex-cli scan RECORDING|FOLDER... [-o DIR] [--json | --csv] [--list]\n"
    "                        [--ext mzt|mzf|m12] [--channel left|right|best] [--force]\n"
    "                        [--require-copies] [--keep-doubtful] [--max-size SIZE]\n"
    "                        [-j N] [-q | -v]\n"
    "                        [--progress]\n"
    "                        [--list-contents [--basic NAME]]\n"
    "\n"
    "Finds every program on each RECORDING (any WAV: 8 to 32 bits, integer or float, any\n"
    "rate, either polarity, MZ-700 or MZ-80B/2000 timing), reads each block, uses the\n"
    "second copy or merges and repairs the two copies when the first does not verify, and\n"
    "writes each program as NAME.mzt (128-byte header, then the body), named after its\n"
    "header. A program that does not verify is still written, as NAME.bad.mzt, and the\n"
    "report gives where it is damaged; one whose two copies each pass their checksum\n"
    "with other bytes is not written (see --keep-doubtful). A FOLDER stands for the audio files anywhere in "
    "it;\n"
    "- for standard input. One report covers every recording, in the order given.\n"
    "\n"
    "An image never replaces a file with other contents: it is written as NAME-2.mzt\n"
    "(NAME-3.mzt, ...) beside it, unless --force. A file that holds the same bytes already\n"
    "is left alone and reported as unchanged. The recording itself is never replaced.\n"
    "\n"
    "Options:\n"
    "  -o DIR            write the images into DIR, made if missing; with several\n"
    "                    recordings or a folder, into DIR/<recording name>/ (default:\n"
    "                    beside each recording, or the current folder for standard\n"
    "                    input or a pipe); -o - writes every image, one after\n"
    "                    another, to standard output and the report to standard error\n"
    "  --json            print one JSON object instead of text (schema in the README):\n"
    "                    {\"schema\": 1, \"recordings\": [{\"path\", \"error\", \"rate\",\n"
    "                    \"channels\", \"programs\": [{\"number\", \"name\", \"attribute\", \"size\",\n"
    "                    \"load\", \"exec\", \"verified\", \"evidence\", \"file\", \"file_status\",\n"
    "                    \"file_error\", \"copy2_file\", \"copy2_file_status\", \"header\",\n"
    "                    \"body\"}]}]}; header and body are {\"status\"\n"
    "                    (verified, repaired, damaged or missing), \"evidence\" (copies-agree,\n"
    "                    one-copy, repaired, ambiguous, damaged or missing),\n"
    "                    \"second_copy_other\", \"source\" (copy1, copy2, merged or\n"
    "                    repaired), \"repaired_bits\", \"copies\", \"copies_differ\", \"family\",\n"
    "                    \"position\", \"failure_position\", \"failure_time\", \"damaged\"\n"
    "                    ([first, last] image offsets of the bytes in doubt), \"damaged_count\"}\n"
    "  --csv             print one line per program instead of text, after a header line\n"
    "  --list            report what the recordings hold and write nothing\n"
    "  --ext EXT         the images' extension: mzt (the default), mzf or m12\n"
    "  --channel WHICH   the channel of a stereo recording to read: left, right, or best\n"
    "                    (the one with the most signal; the default)\n"
    "  --force           replace existing images with other contents, read-only ones too\n"
    "  --require-copies  count a program as verified only when both copies of each block\n"
    "                    confirm it (evidence copies-agree), not one copy's checksum alone\n"
    "  --keep-doubtful   write a program whose two copies each pass their checksum with\n"
    "                    other bytes as NAME.copy1.mzt and NAME.copy2.mzt, both readings\n"
    "                    side by side (without it, neither is written)\n"
    "  --max-size SIZE   read standard input, a pipe or a device only up to SIZE bytes\n"
    "                    (K, M or G for 1024, 1024^2, 1024^3; default 4G)\n"
    "  -j N              scan N recordings at once (default: one per processor)\n"
    "  -q                print no report, only errors\n"
    "  -v                also say what each recording is: samples, rate, channels\n"
    "  --progress        show progress on standard error even when it is not a terminal\n"
    "                    (it is shown on a terminal unless -q)\n"
    "  --list-contents   after the text report, what each verified program holds: a BASIC\n"
    "                    program's listing, machine code's disassembly, or text\n"
    "  --basic NAME      read listings as this BASIC: sp5025, sa5510 or 1z013b\n"
    "\n"
    "Exit status: 0 when every program found verified (with --require-copies: by two\n"
    "copies); 1 when any did not, or a recording held none; 2 for usage errors, recordings that cannot be "
    "read and images that cannot\n"
    "be written.\n";

struct ScanOptions {
  std::vector<std::string> Inputs;
  std::optional<std::string> OutputFolder;
  bool Json = false;
  bool Csv = false;
  bool List = false;
  std::string Extension = "mzt";
  std::string Channel = "best";
  bool Force = false;
  bool RequireCopies = false;
  bool KeepDoubtful = false;
  std::optional<std::string> JobsText;
  std::optional<std::string> MaxSize;
  std::uint64_t MostStreamBytes = intake::kDefaultMostStreamBytes;
  unsigned Jobs = 0;  // 0: one per processor
  bool Quiet = false;
  bool Verbose = false;
  bool Progress = false;
  ContentsRequest Contents;  // --list-contents and --basic
  // --rule NAME=VALUE sets a tolerance of the recovery for a study, --rules lists them
  // (bench/README.md); not in the help, as no user needs them.
  std::vector<std::string> Rules;
  bool ListRules = false;
};

void AddScanOptions(CLI::App& app, ScanOptions& options) {
  app.add_option("-o", options.OutputFolder);
  app.add_flag("--json", options.Json);
  app.add_flag("--csv", options.Csv);
  app.add_flag("--list", options.List);
  app.add_option("--ext", options.Extension);
  app.add_option("--channel", options.Channel);
  app.add_flag("--force", options.Force);
  app.add_flag("--require-copies", options.RequireCopies);
  app.add_flag("--keep-doubtful", options.KeepDoubtful);
  app.add_option("--max-size", options.MaxSize);
  app.add_option("-j", options.JobsText);
  app.add_flag("-q", options.Quiet);
  app.add_flag("-v", options.Verbose);
  app.add_flag("--progress", options.Progress);
  app.add_flag("--list-contents", options.Contents.List);
  app.add_option("--basic", options.Contents.BasicName);
  app.add_option("--rule", options.Rules)->allow_extra_args(false)->group("");
  app.add_flag("--rules", options.ListRules)->group("");
  app.add_option("RECORDING", options.Inputs);
}

// "4G", "100M", "512K", "1000": bytes, with a binary multiple after the number.
std::optional<std::uint64_t> ParseSize(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [rest, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || rest == text.data() || value == 0) return std::nullopt;
  std::string unit(rest, end);
  std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::toupper(c); });
  if (unit.ends_with("B") && unit.size() == 2) unit.pop_back();
  const int shift = unit.empty() ? 0 : unit == "K" ? 10 : unit == "M" ? 20 : unit == "G" ? 30 : -1;
  if (shift < 0 || value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  return value << shift;
}

// The options' values, checked after parsing so that each problem is said in our words.
std::optional<std::string> OptionProblem(ScanOptions& options) {
  if (options.Json && options.Csv) return "--json and --csv cannot go together";
  if (options.Quiet && options.Verbose) return "-q and -v cannot go together";
  if (options.Extension != "mzt" && options.Extension != "mzf" && options.Extension != "m12")
    return "--ext must be mzt, mzf or m12, not '" + options.Extension + "'";
  if (options.Channel != "left" && options.Channel != "right" && options.Channel != "best")
    return "--channel must be left, right or best, not '" + options.Channel + "'";
  if (options.JobsText) {
    const char* end = options.JobsText->data() + options.JobsText->size();
    const auto [ptr, ec] = std::from_chars(options.JobsText->data(), end, options.Jobs);
    if (ec != std::errc() || ptr != end || options.Jobs < 1 || options.Jobs > 4096)
      return "-j needs a number of recordings to scan at once, from 1 to 4096";
  }
  if (options.MaxSize) {
    const std::optional<std::uint64_t> size = ParseSize(*options.MaxSize);
    if (!size) return "--max-size needs a number of bytes, with K, M or G after it";
    options.MostStreamBytes = *size;
  }
  for (const std::string& rule : options.Rules)
    if (std::string problem = recovery::SetRule(rule); !problem.empty()) return problem;
  return std::nullopt;
}

intake::ChannelChoice ChannelOf(const std::string& name) {
  if (name == "left") return intake::ChannelChoice::Left;
  if (name == "right") return intake::ChannelChoice::Right;
  return intake::ChannelChoice::Best;
}

// Where each recording's images go, in input order.
std::vector<std::string> OutputFolders(const std::vector<std::string>& recordings, const ScanOptions& options,
                                       bool several) {
  std::vector<std::string> folders;
  report::RecordingFolders names;
  for (const std::string& recording : recordings) {
    if (!options.OutputFolder) {
      const fs::path path(recording);
      folders.push_back(recording != kStandardInput && OutputsBelongBeside(recording) &&
                                path.has_parent_path()
                            ? path.parent_path().string()
                            : ".");
      continue;
    }
    if (!several || *options.OutputFolder == kStandardOutput) {
      folders.push_back(*options.OutputFolder);
      continue;
    }
    const std::string folder = names.Next(recording);
    folders.push_back((fs::path(*options.OutputFolder) / folder).string());
  }
  return folders;
}

common::Result<intake::FullResolutionRecording> Load(const std::string& path, const ScanOptions& options) {
  const intake::ChannelChoice channel = ChannelOf(options.Channel);
  const bool stream = path != kStandardInput && intake::IsStream(path);
  if (path != kStandardInput && !stream) return intake::LoadFullResolution(path, channel);
  const intake::LoadOptions load{.Channel = channel,
                                 .KeepFullResolution = true,
                                 .KeepWaveData = false,
                                 .MostStreamBytes = options.MostStreamBytes};
  common::Result<intake::LoadedRecording> loaded =
      stream ? intake::LoadStream(path, load) : intake::LoadStandardInput(load);
  if (!loaded) return loaded.Failure();
  intake::FullResolutionRecording recording;
  recording.Samples = std::move(loaded.Value().FullResolution);
  recording.SampleRate = loaded.Value().SampleRate;
  recording.SourceChannels = loaded.Value().SourceChannels;
  recording.Warnings = std::move(loaded.Value().Warnings);
  return recording;
}

// Loads and scans one recording; the samples are gone again when it returns.
RecordingScan ScanOne(const std::string& path, const ScanOptions& options, std::size_t index,
                      BatchProgress& progress) {
  RecordingScan result;
  result.Path = path;
  progress.Update(index, 0);
  common::Result<intake::FullResolutionRecording> loaded = Load(path, options);
  if (!loaded) {
    result.Failure = loaded.Failure();
    return result;
  }
  const intake::FullResolutionRecording& recording = loaded.Value();
  result.Channels = recording.SourceChannels;
  result.Warnings = recording.Warnings;
  const std::span<const float> samples = recording.Samples;
  if (options.Verbose)
    progress.Line().Print(
        "tapirex-cli scan: " + common::PrintableText(path) + ": " + std::to_string(samples.size()) +
        " samples at " + std::to_string(recording.SampleRate) + " per second, " +
        std::to_string(recording.SourceChannels) + " channel" + (recording.SourceChannels == 1 ? "" : "s"));

  try {
    result.Scan = recovery::ScanRecording(samples, recording.SampleRate,
                                          [&progress, index](double done) { progress.Update(index, done); });
  } catch (const std::bad_alloc&) {
    result.Failure = common::Error{"Cannot scan " + path + ": there is not enough memory for it"};
  }
  return result;
}

// -o - : every image, one after another, on standard output (an image file may hold
// several programs in a row, and emulators load them so).
recovery::ImageFile StreamImage(const std::vector<std::uint8_t>& image) {
  recovery::ImageFile file;
  file.Path = kStandardOutput;
  errno = 0;
  if (std::fwrite(image.data(), 1, image.size(), stdout) == image.size()) {
    file.Outcome = recovery::FileOutcome::Written;
  } else {
    const int reason = errno;
    std::clearerr(stdout);  // said here, with the image, not again at the end
    file.Failure = common::Error{std::string("Cannot write the standard output") + (reason ? ": " : "") +
                                 (reason ? std::strerror(reason) : "")};
  }
  return file;
}

// A doubtful program goes out as both readings with `keepDoubtful`, else not at all, as
// into a folder.
void StreamImages(RecordingScan& recording, bool keepDoubtful) {
  for (const recovery::TapeProgram& program : recording.Scan.Programs) {
    recovery::ProgramFile file;
    if (!recovery::Doubtful(program)) {
      static_cast<recovery::ImageFile&>(file) = StreamImage(program.Image());
    } else if (!keepDoubtful) {
      file.Outcome = recovery::FileOutcome::Withheld;
    } else {
      const auto images = *program.CopyImages();
      static_cast<recovery::ImageFile&>(file) = StreamImage(images[0]);
      file.SecondCopy = StreamImage(images[1]);
    }
    recording.Files.push_back(std::move(file));
  }
}

// Every reason an image of the recording could not be written.
std::vector<std::string> FileFailures(const RecordingScan& recording) {
  std::vector<std::string> failures;
  for (const recovery::ProgramFile& file : recording.Files) {
    if (file.Failure) failures.push_back(file.Failure->Message);
    if (file.SecondCopy && file.SecondCopy->Failure) failures.push_back(file.SecondCopy->Failure->Message);
  }
  return failures;
}

void WriteImages(RecordingScan& recording, const std::string& folder, const ScanOptions& options) {
  if (folder == kStandardOutput) {
    StreamImages(recording, options.KeepDoubtful);
    return;
  }
  // A folder named with -o is made when it is missing, as a person asking for it expects.
  if (options.OutputFolder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error && fs::is_symlink(folder) && !fs::exists(folder)) {
      recording.Failure =
          common::Error{"Cannot create folder " + folder + ": it is a symbolic link to nothing"};
      return;
    }
    if (error) {
      recording.Failure = common::Error{"Cannot create folder " + folder + ": " + error.message()};
      return;
    }
  }
  recovery::ProgramFileOptions fileOptions;
  fileOptions.Recording =
      common::IdentityOf(recording.Path == kStandardInput ? "/dev/stdin" : recording.Path);
  fileOptions.Force = options.Force;
  fileOptions.Extension = options.Extension;
  fileOptions.KeepDoubtful = options.KeepDoubtful;
  recording.Files = recovery::WriteProgramFiles(recording.Scan.Programs, folder,
                                                report::RecordingName(recording.Path), fileOptions);
}

// Scans every recording, `jobs` at a time, and hands each result to `finish` in input
// order as soon as it and all before it are done.
template <typename Finish>
std::vector<RecordingScan> ScanAll(const std::vector<std::string>& recordings, const ScanOptions& options,
                                   unsigned jobs, BatchProgress& progress, Finish finish) {
  std::vector<RecordingScan> results(recordings.size());
  std::vector<bool> done(recordings.size(), false);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < recordings.size(); i = next++) {
      RecordingScan result = ScanOne(recordings[i], options, i, progress);
      const std::lock_guard lock(mutex);
      results[i] = std::move(result);
      done[i] = true;
      finished.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < std::min<std::size_t>(jobs, recordings.size()); ++j) workers.emplace_back(work);
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done[i]; });
    lock.unlock();
    finish(results[i], i);
  }
  for (std::thread& worker : workers) worker.join();
  return results;
}

// With `requireCopies`, a program counts as verified only when both copies confirm it.
int ExitStatus(const std::vector<RecordingScan>& recordings, bool requireCopies) {
  bool allVerified = true;
  for (const RecordingScan& recording : recordings) {
    if (recording.Failure) return kExitUsage;
    if (!FileFailures(recording).empty()) return kExitUsage;
    if (recording.Scan.Programs.empty()) allVerified = false;
    for (const recovery::TapeProgram& program : recording.Scan.Programs)
      allVerified = allVerified && program.Verified() &&
                    (!requireCopies || program.Evidence() == recovery::EvidenceLevel::CopiesAgree);
  }
  return allVerified ? kExitOk : kExitFailedBlock;
}

}  // namespace

// What each verified program holds, headed by the recording and the program's place on it.
void PrintContents(const std::vector<RecordingScan>& recordings, const ContentsRequest& request, FILE* out) {
  if (!request.List && !request.Disassemble && !request.Text) return;  // none asked for
  for (const RecordingScan& recording : recordings) {
    for (std::size_t i = 0; i < recording.Scan.Programs.size(); ++i) {
      const recovery::TapeProgram& program = recording.Scan.Programs[i];
      if (!program.Verified()) continue;
      const std::vector<std::uint8_t> image = program.Image();
      std::fprintf(out, "\n%s, program %zu \"%s\"\n", common::PrintableText(recording.Path).c_str(), i + 1,
                   tape::NameText(program.Fields.Name).c_str());
      for (const contents::ContentsView& view :
           RequestedViews(request, program.Fields, std::span(image).subspan(tape::kHeaderLength)))
        std::fputs(ViewText(view, "  ").c_str(), out);
    }
  }
}

int RunScanCommand(const std::vector<std::string>& args) {
  ScanOptions options;
  CLI::App app;
  AddScanOptions(app, options);
  if (const std::optional<int> done = ParseCommandLine(app, args, "scan", kScanUsage)) return *done;
  if (const std::optional<std::string> problem = OptionProblem(options)) return UsageError("scan", *problem);
  if (options.ListRules) {
    std::fputs(recovery::DescribeRules().c_str(), stdout);
    return 0;
  }
  if (const std::optional<std::string> problem = BasicProblem(options.Contents))
    return UsageError("scan", *problem);
  if (options.Inputs.empty()) return UsageError("scan", "no recording given");
  if (std::count(options.Inputs.begin(), options.Inputs.end(), kStandardInput) > 1)
    return UsageError("scan", "standard input (-) can be read only once");

  const common::Result<ScanInputs> expanded = ExpandRecordings(options.Inputs);
  if (!expanded) {
    std::fprintf(stderr, "tapirex-cli scan: %s\n", common::PrintableText(expanded.Failure().Message).c_str());
    return kExitUsage;
  }
  if (options.Verbose)
    for (const std::string& skipped : expanded.Value().Skipped)
      std::fprintf(stderr, "tapirex-cli scan: %s: hidden, skipped\n", common::PrintableText(skipped).c_str());
  const std::vector<std::string>& recordings = expanded.Value().Recordings;
  if (recordings.empty()) {
    std::fprintf(stderr, "tapirex-cli scan: no audio files in the folders given\n");
    return kExitUsage;
  }
  const bool several =
      options.Inputs.size() > 1 || recordings.size() > 1 || recordings[0] != options.Inputs[0];
  const std::vector<std::string> folders = OutputFolders(recordings, options, several);
  const unsigned jobs = options.Jobs > 0 ? options.Jobs : std::max(1u, std::thread::hardware_concurrency());
  ProgressLine line(ShowsProgress(options.Progress, options.Quiet));
  BatchProgress progress(line, "scanning", "recording", recordings.size());

  std::vector<RecordingScan> results =
      ScanAll(recordings, options, jobs, progress, [&](RecordingScan& recording, std::size_t i) {
        if (!recording.Failure && !options.List) WriteImages(recording, folders[i], options);
        progress.Update(i, 1);
        const auto say = [&line](const std::string& message) {
          line.Print("tapirex-cli scan: " + common::PrintableText(message) + AdviceFor(message));
        };
        for (const std::string& warning : recording.Warnings) say(warning);
        if (recording.Failure) say(recording.Failure->Message);
        for (const std::string& failure : FileFailures(recording)) say(failure);
      });
  line.Clear();

  if (!options.Quiet) {
    // With the images on standard output, the report goes beside them.
    FILE* out = options.OutputFolder == kStandardOutput ? stderr : stdout;
    if (options.Json)
      std::fputs(report::JsonReport(results).c_str(), out);
    else if (options.Csv)
      std::fputs(report::CsvReport(results).c_str(), out);
    else {
      std::fputs(report::TextReport(results, {.Listing = options.List}).c_str(), out);
      PrintContents(results, options.Contents, out);
    }
  }
  return ExitStatus(results, options.RequireCopies);
}

}  // namespace tapirex::cli
