// tapirex-cli decode: loads a recording as a drop on the window would, then performs pass
// button presses on given selections, in one process, so that state carries between runs.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "console_report.h"
#include "decoder/decode_run.h"
#include "intake/drop_handler.h"
#include "intake/standard_input.h"
#include "output_folder.h"
#include "report/json_text.h"
#include "state/module1.h"

namespace tapirex::cli {

using report::Json;
using report::SpacedJson;
namespace {

constexpr const char* kDecodeUsage =
    "Usage: tapirex-cli decode RECORDING.wav [--offset X] [--threshold T] [--ratio R]\n"
    "                          [--reverse] [--mzt] [--json] [--force] RUN...\n"
    "\n"
    "Loads RECORDING.wav exactly as a drop on the waveform view would, sets the view offset\n"
    "to X, then performs each RUN in the order given, as if the selection had been set and\n"
    "the Convert dialog's pass button pressed. What a run leaves behind (verified passes, the\n"
    "header kept for MZT mode, the dialog's texts) carries over to the next run.\n"
    "RECORDING.wav may be -, standard input; its outputs are then stdin_HED.dat, ... in\n"
    "the current folder.\n"
    "\n"
    "RUN is PASS:LEFT:WIDTH, where PASS is one of\n"
    "  info    the header block (writes RECORDING_HED.dat)\n"
    "  body    the body block   (writes RECORDING_DAT.dat, or RECORDING.mzt in MZT mode)\n"
    "  start   the expert Start pass (read as a header, writes RECORDING_DAT.dat)\n"
    "and LEFT and WIDTH are the selection's left edge (in samples from the view offset) and\n"
    "its width in samples.\n"
    "\n"
    "Options:\n"
    "  --offset X      view offset in samples (default 0)\n"
    "  --threshold T   threshold level 0 to 255 (default 120; 0 means 120)\n"
    "  --ratio R       difference ratio 1.00 to 2.00 between short and long pulses (default 1.50)\n"
    "  --reverse       invert the signal (the Reverse box)\n"
    "  --mzt           MZT mode, ticked before loading: a verified header then a verified\n"
    "                  body are written together as RECORDING.mzt\n"
    "  --json          print one JSON array with an object per run instead of text\n"
    "  --force         replace an existing output file with other contents, a read-only\n"
    "                  one too (without it such a file is kept and the run says so)\n"
    "\n"
    "JSON keys per run (schema in the README): schema (1), pass, averages, rate, progress,\n"
    "result (label texts after the run, null while never set), rate_bps (the rate as a\n"
    "number), bytes and checksum {read, counted} (the block's length and its checksum as\n"
    "numbers, null when the run found no block), dump, messages, beeps, error_wave,\n"
    "error_position, files [{path, size}], pass_ok [3], buttons [info enabled, body enabled].\n"
    "\n"
    "Exit status: 0 when every run verified its checksum; 1 when any run reported\n"
    "\"Check Sum Error\" or \"Data Error\", stored too few bytes, or could not write its file;\n"
    "2 for usage errors and recordings that cannot be read.\n";

constexpr const char* kNoHeaderText = "no verified header: nothing written";

struct RunRequest {
  std::int16_t PassIndex = decoder::kInfoPass;
  std::string PassName;
  float Left = 0;
  float Width = 0;
};

struct DecodeOptions {
  std::string Recording;
  float Offset = 0;
  std::string ThresholdText = "120";
  std::string RatioText = "1.50";
  bool Reverse = false;
  bool Mzt = false;
  bool Json = false;
  bool Force = false;
  std::vector<RunRequest> Runs;
};

struct UsageProblem {
  std::string Message;
};

bool ParseFloat(const std::string& text, float& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

RunRequest ParseRun(const std::string& text) {
  const auto first = text.find(':');
  const auto second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) throw UsageProblem{"run '" + text + "' is not PASS:LEFT:WIDTH"};
  RunRequest run;
  run.PassName = text.substr(0, first);
  if (run.PassName == "info")
    run.PassIndex = decoder::kInfoPass;
  else if (run.PassName == "body")
    run.PassIndex = decoder::kBodyPass;
  else if (run.PassName == "start")
    run.PassIndex = decoder::kStartPass;
  else
    throw UsageProblem{"run '" + text + "': the pass must be info, body or start"};
  if (!ParseFloat(text.substr(first + 1, second - first - 1), run.Left) ||
      !ParseFloat(text.substr(second + 1), run.Width))
    throw UsageProblem{"run '" + text + "': LEFT and WIDTH must be numbers"};
  return run;
}

// The values as typed; they are checked afterwards, so that each problem is said in the
// command's own words.
struct TypedOptions {
  std::optional<std::string> Offset, Threshold, Ratio;
  std::vector<std::string> Positionals;
};

void AddDecodeOptions(CLI::App& app, TypedOptions& typed, DecodeOptions& options) {
  app.add_option("--offset", typed.Offset);
  app.add_option("--threshold", typed.Threshold);
  app.add_option("--ratio", typed.Ratio);
  app.add_flag("--reverse", options.Reverse);
  app.add_flag("--mzt", options.Mzt);
  app.add_flag("--json", options.Json);
  app.add_flag("--force", options.Force);
  app.add_option("RECORDING_AND_RUNS", typed.Positionals);
}

void CheckDecodeOptions(const TypedOptions& typed, DecodeOptions& options) {
  if (typed.Offset && (!ParseFloat(*typed.Offset, options.Offset) || options.Offset < 0))
    throw UsageProblem{"--offset needs a number of samples, 0 or more"};
  if (typed.Threshold) {
    options.ThresholdText = *typed.Threshold;
    int threshold = -1;
    const char* end = options.ThresholdText.data() + options.ThresholdText.size();
    const auto [ptr, ec] = std::from_chars(options.ThresholdText.data(), end, threshold);
    if (ec != std::errc() || ptr != end || threshold < 0 || threshold > 255)
      throw UsageProblem{"--threshold needs a whole number from 0 to 255"};
  }
  if (typed.Ratio) {
    options.RatioText = *typed.Ratio;
    float ratio = 0;
    if (!ParseFloat(options.RatioText, ratio) || ratio < 1 || ratio > 2)
      throw UsageProblem{"--ratio needs a number from 1.00 to 2.00"};
  }
  if (typed.Positionals.empty()) throw UsageProblem{"no recording given"};
  options.Recording = typed.Positionals.front();
  for (std::size_t i = 1; i < typed.Positionals.size(); ++i)
    options.Runs.push_back(ParseRun(typed.Positionals[i]));
  if (options.Runs.empty()) throw UsageProblem{"no RUN given"};
}

// The waveform view and the dialog's pass buttons, as far as a drop touches them.
class ConsoleDropTarget final : public intake::DropTarget {
 public:
  explicit ConsoleDropTarget(ConsoleReport& report) : report_(report) {}
  void SetViewWidths(float) override {}
  void Redraw() override {}
  bool MztMode() const override { return report_.MztMode(); }
  void SetPassButtons(bool infoEnabled, bool bodyEnabled) override {
    report_.SetPassButtons(infoEnabled, bodyEnabled);
  }

 private:
  ConsoleReport& report_;
};

Json RunAsJson(const RunRequest& run, const ConsoleReport& report, const state::Module1& module,
               std::int32_t errorPosition) {
  const auto optional = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(); };
  Json files = Json::array();
  for (const WrittenFile& file : report.Files) {
    Json entry;
    entry["path"] = file.Path;
    entry["size"] = file.SizeBytes;
    files.push_back(std::move(entry));
  }
  Json checksum;
  if (report.Checksum) checksum = {{"read", report.Checksum->Read}, {"counted", report.Checksum->Counted}};
  Json json;
  json["schema"] = 1;
  json["pass"] = run.PassName;
  json["averages"] = optional(report.Averages);
  json["rate"] = optional(report.Rate);
  json["rate_bps"] = report.RateBps ? Json(*report.RateBps) : Json();
  json["progress"] = optional(report.Progress);
  json["result"] = optional(report.Result);
  json["bytes"] = report.Checksum ? Json(report.Checksum->Bytes) : Json();
  json["checksum"] = std::move(checksum);
  json["dump"] = report.Dump;
  json["messages"] = report.Messages;
  json["beeps"] = report.Beeps;
  json["error_wave"] = report.ErrorWave ? Json(*report.ErrorWave) : Json();
  json["error_position"] = errorPosition;
  json["files"] = std::move(files);
  json["pass_ok"] = {module.PassOk[0], module.PassOk[1], module.PassOk[2]};
  json["buttons"] = {report.Buttons[0], report.Buttons[1]};
  return json;
}

void PrintRunAsText(const RunRequest& run, decoder::RunOutcome outcome, const ConsoleReport& report) {
  std::printf("%s %g:%g\n", run.PassName.c_str(), double{run.Left}, double{run.Width});
  for (const std::string& message : report.Messages) std::printf("  message:  %s\n", message.c_str());
  if (outcome == decoder::RunOutcome::WindowTooShort) std::printf("  %s\n", decoder::kWindowTooShortText);
  if (outcome == decoder::RunOutcome::TooFewBytes)
    std::printf("  no block found: fewer than 5 bytes decoded\n");
  if (report.Result) std::printf("  result:   %s\n", report.Result->c_str());
  if (report.Averages) std::printf("  averages: %s\n", report.Averages->c_str());
  for (const WrittenFile& file : report.Files)
    std::printf("  wrote:    %s (%llu bytes)\n", file.Path.c_str(),
                static_cast<unsigned long long>(file.SizeBytes));
}

common::Status DropFile(state::Module1& module, const std::string& path, intake::DropTarget& target) {
  const std::vector<std::string> fileList{path};
  return intake::HandleDrop(module, &fileList, target);
}

// Standard input, or a pipe named on the command line, as a drop of a file of that name in
// the current folder would be ("stdin.wav" for standard input).
common::Status DropStream(state::Module1& module, const std::string& path, intake::DropTarget& target) {
  const bool standardInput = path == kStandardInput;
  common::Result<intake::LoadedRecording> loaded =
      standardInput ? intake::LoadStandardInput() : intake::LoadStream(path);
  if (!loaded) return loaded.Failure();
  intake::LoadedRecording& recording = loaded.Value();
  const std::string stem = std::filesystem::path(path).stem().string();
  module.BaseName = standardInput || stem.empty() ? "stdin" : stem;
  module.WaveData = std::move(recording.WaveData);
  module.SampleCount = recording.SampleCount;
  module.SampleRate = recording.SampleRate;
  ++module.RecordingGeneration;
  for (const std::string& warning : recording.Warnings) target.Warn(warning);
  // A drop without files resets the view and the passes, as after any new recording.
  return intake::HandleDrop(module, nullptr, target);
}

}  // namespace

int RunDecodeCommand(const std::vector<std::string>& args) {
  DecodeOptions options;
  TypedOptions typed;
  CLI::App app;
  AddDecodeOptions(app, typed, options);
  if (const std::optional<int> done = ParseCommandLine(app, args, "decode", kDecodeUsage)) return *done;
  try {
    CheckDecodeOptions(typed, options);
  } catch (const UsageProblem& problem) {
    return UsageError("decode", problem.Message);
  }

  state::Module1 module;
  ConsoleReport report(options.Mzt);
  ConsoleDropTarget dropTarget(report);
  const bool stream = options.Recording == kStandardInput || intake::IsStream(options.Recording);
  const common::Status dropped = stream ? DropStream(module, options.Recording, dropTarget)
                                        : DropFile(module, options.Recording, dropTarget);
  if (!dropped) {
    std::fprintf(stderr, "tapirex-cli: %s\n", dropped.Failure().Message.c_str());
    return kExitUsage;
  }
  module.ViewOffset = options.Offset;
  if (!OutputsBelongBeside(options.Recording))
    module.BaseName = std::filesystem::path(module.BaseName).filename().string();

  std::int32_t errorPosition = 0;
  bool allVerified = true;
  std::set<std::string> sessionFiles;
  std::string json = "[";
  for (std::size_t i = 0; i < options.Runs.size(); ++i) {
    const RunRequest& run = options.Runs[i];
    decoder::DecodeSettings settings;
    settings.ThresholdText = options.ThresholdText;
    settings.RatioText = options.RatioText;
    settings.Reverse = options.Reverse;
    settings.SelLeft = run.Left;
    settings.SelWidth = run.Width;
    settings.PassIndex = run.PassIndex;
    settings.FileWrites = {.ReplaceReadOnly = options.Force, .KeepOtherContents = !options.Force};
    settings.SessionFiles = sessionFiles;

    report.BeginRun();
    const decoder::RunOutcome outcome = decoder::RunDecoder(module, settings, report, errorPosition);
    for (const WrittenFile& file : report.Files) sessionFiles.insert(file.Path);
    // MZT mode writes a body only with the header it belongs to; "Check Sum Ok" alone
    // would let a script believe an image was written.
    const bool bodyWithoutHeader = options.Mzt && run.PassIndex == decoder::kBodyPass &&
                                   outcome == decoder::RunOutcome::ChecksumOk &&
                                   module.PassOk[decoder::kInfoPass] != 1;
    allVerified = allVerified && outcome == decoder::RunOutcome::ChecksumOk && !report.WriteFailed &&
                  !bodyWithoutHeader;
    if (options.Json)
      json += (i ? ",\n " : "") + SpacedJson(RunAsJson(run, report, module, errorPosition));
    else
      PrintRunAsText(run, outcome, report);
    if (bodyWithoutHeader)
      std::fprintf(options.Json ? stderr : stdout, "%s%s\n", options.Json ? "tapirex-cli decode: " : "  ",
                   kNoHeaderText);
  }
  if (options.Json) std::printf("%s]\n", json.c_str());
  return allVerified ? kExitOk : kExitFailedBlock;
}

}  // namespace tapirex::cli
