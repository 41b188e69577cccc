// The page's C interface over the core. Files go in and out through the module's own file
// system: the page writes a dropped recording there, the scan writes the images the way
// `tapirex-cli scan -o` does, and the page reads them back. Every call returns text (JSON)
// that stays valid until the next call.

#include <emscripten/emscripten.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "contents/views.h"
#include "encoder/wav_writer.h"
#include "intake/full_resolution.h"
#include "recovery/program_files.h"
#include "recovery/scan.h"
#include "recovery/scan_report.h"
#include "report/contents_report.h"
#include "report/image_report.h"
#include "report/json_text.h"
#include "report/recording_folders.h"
#include "report/recording_report.h"
#include "tape/family.h"
#include "tape/image.h"

namespace {

using namespace tapirex;
using report::Json;

std::string answer;  // what the last call returned

const char* Answer(std::string text) {
  answer = std::move(text);
  return answer.c_str();
}

std::string RefusalText(const std::string& message) {
  Json json;
  json["error"] = message;
  return report::SpacedJson(json);
}

const char* Refusal(const std::string& message) { return Answer(RefusalText(message)); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A stretch of samples as [start, end).
Json SpanJson(const recovery::SampleSpan& span) { return Json::array({span.Start, span.End}); }

// Where a block's parts lie, for the overview.
Json PlaceJson(const recovery::BlockResult& block) {
  Json json;
  json["leader"] = SpanJson(block.Place.Leader);
  json["mark"] = SpanJson(block.Place.Mark);
  json["data"] = SpanJson(block.Place.FirstCopy);
  json["second"] = block.Place.SecondCopy ? SpanJson(*block.Place.SecondCopy) : Json();
  Json damaged = Json::array();
  for (const recovery::SampleSpan& span : block.DamagedSpans) damaged.push_back(SpanJson(span));
  json["damaged"] = std::move(damaged);
  return json;
}

// What the page shows beside the report: the text report's lines of each program and
// where its blocks lie.
Json DetailsJson(const report::RecordingScan& recording, std::size_t samples) {
  Json programs = Json::array();
  const recovery::ScanResult& scan = recording.Scan;
  for (std::size_t i = 0; i < scan.Programs.size(); ++i) {
    const recovery::TapeProgram& program = scan.Programs[i];
    Json json;
    json["line"] = recovery::ProgramLine(i + 1, program);
    for (const auto& [key, kind] :
         {std::pair{"header", recovery::BlockKind::Header}, std::pair{"body", recovery::BlockKind::Body}}) {
      const std::optional<recovery::BlockResult>& block =
          kind == recovery::BlockKind::Header ? program.Header : program.Body;
      json[std::string(key) + "_line"] = recovery::BlockLine(recovery::ReportBlock(scan, program, kind));
      json[std::string(key) + "_place"] = block ? PlaceJson(*block) : Json();
    }
    programs.push_back(std::move(json));
  }
  Json details;
  details["samples"] = samples;
  details["warnings"] = recording.Warnings;
  details["programs"] = std::move(programs);
  return details;
}

// Loads the recording at `input` with the command line's loader, scans it and writes its
// images into `folder` as `tapirex-cli scan -o folder` names them (`extension` mzt, mzf or
// m12). `shownPath` is what the report calls the recording. Returns
// {"report": <scan --json of this one recording>, "details": {...}}, or {"error": text}
// when the module itself failed (out of memory above all); a recording that cannot be read
// is an ordinary report with its "error".
std::string ScanText(const std::string& input, const std::string& shownPath, const std::string& folder,
                     const std::string& extension, const recovery::ProgressCallback& progress) {
  try {
    report::RecordingScan recording;
    recording.Path = shownPath;
    std::size_t sampleCount = 0;
    {
      common::Result<intake::FullResolutionRecording> loaded = intake::LoadFullResolution(input);
      if (!loaded) {
        recording.Failure = loaded.Failure();
        // The page names the file as it was dropped, not where the module keeps it.
        std::string& message = recording.Failure->Message;
        for (std::size_t at = message.find(input); at != std::string::npos; at = message.find(input))
          message.replace(at, input.size(), shownPath);
      } else {
        const intake::FullResolutionRecording& samples = loaded.Value();
        recording.Channels = samples.SourceChannels;
        recording.Warnings = samples.Warnings;
        sampleCount = samples.Samples.size();
        recording.Scan = recovery::ScanRecording(samples.Samples, samples.SampleRate, progress);
      }
    }
    if (!recording.Failure) {
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      recovery::ProgramFileOptions options;
      options.Extension = extension;
      recording.Files = recovery::WriteProgramFiles(recording.Scan.Programs, folder,
                                                    report::RecordingName(shownPath), options);
    }
    Json both;
    both["report"] = Json::parse(report::JsonReport({recording}));
    both["details"] = DetailsJson(recording, sampleCount);
    return report::SpacedJson(both);
  } catch (const std::bad_alloc&) {
    return RefusalText("the recording is too long for this browser's memory");
  } catch (const std::exception& failure) {
    return RefusalText(std::string("the scan failed: ") + failure.what());
  }
}

extern "C" {

// Reads progress of the scan in hand, 0 to 1; the page shows it.
EM_JS(void, TapirexProgress, (double done), {
  if (Module["onScanProgress"]) Module["onScanProgress"](done);
});

}  // extern "C"

}  // namespace

extern "C" {

// The scan of ScanText, its answer returned.
EMSCRIPTEN_KEEPALIVE const char* tapirex_scan(const char* input, const char* shownPath, const char* folder,
                                              const char* extension) {
  return Answer(ScanText(input, shownPath, folder, extension, TapirexProgress));
}

#ifdef TAPIREX_WEB_THREADS
// With threads the scan runs on a thread of its own, so that the module's main thread stays
// free to start the threads the scan asks for: waiting for them there would never end.
// tapirex_scan_start begins it; tapirex_scan_poll returns "" until the answer is there.
namespace {
std::atomic<bool> scanDone{true};
std::atomic<double> scanProgress{0};
std::string scanAnswer;
}  // namespace

EMSCRIPTEN_KEEPALIVE int tapirex_scan_start(const char* input, const char* shownPath, const char* folder,
                                            const char* extension) {
  if (!scanDone) return 0;
  scanDone = false;
  scanProgress = 0;
  try {
    std::thread([input = std::string(input), shownPath = std::string(shownPath), folder = std::string(folder),
                 extension = std::string(extension)] {
      scanAnswer = ScanText(input, shownPath, folder, extension, [](double done) { scanProgress = done; });
      scanDone = true;
    }).detach();
  } catch (const std::system_error&) {
    scanAnswer = RefusalText("no thread could be started for the scan");
    scanDone = true;
  }
  return 1;
}

EMSCRIPTEN_KEEPALIVE double tapirex_scan_progress() { return scanProgress; }

EMSCRIPTEN_KEEPALIVE const char* tapirex_scan_poll() { return Answer(scanDone ? scanAnswer : std::string()); }
#endif

// The output folder of each recording named in `paths` (one a line), as the command line
// names them with several recordings and -o: a JSON array of names.
EMSCRIPTEN_KEEPALIVE const char* tapirex_folders(const char* paths) {
  report::RecordingFolders names;
  Json folders = Json::array();
  for (const std::string& path : Lines(paths)) folders.push_back(names.Next(path));
  return Answer(report::SpacedJson(folders));
}

// Writes the images at `inputs` (one path a line) as one tape to the WAV file `output`.
// Returns {"blocks": [[begin, end], ...]} or {"error": text}; options are checked as the
// command line checks them.
EMSCRIPTEN_KEEPALIVE const char* tapirex_encode(const char* inputs, const char* output, const char* family,
                                                int rate, int bits, int copies) {
  try {
    encoder::RenderOptions options;
    const std::optional<tape::Family> named = tape::FamilyNamed(family);
    if (!named) return Refusal("the family must be mz700 or mz80b");
    options.Family = *named;
    if (rate < 8000 || rate > 192000) return Refusal("the rate must be from 8000 to 192000");
    if (bits != 8 && bits != 16) return Refusal("the bits must be 8 or 16");
    if (copies != 1 && copies != 2) return Refusal("the copies must be 1 or 2");
    options.SampleRate = rate;
    options.Bits = bits;
    options.Copies = copies;
    std::vector<tape::TapeImage> images;
    for (const std::string& path : Lines(inputs)) {
      common::Result<tape::TapeImage> image = tape::ReadImageFile(path);
      if (!image) return Refusal(image.Failure().Message);
      images.push_back(std::move(image.Value()));
    }
    if (images.empty()) return Refusal("no image given");
    const common::Result<std::vector<encoder::BlockPlacement>> written =
        encoder::WriteTapeWav(output, images, options);
    if (!written) return Refusal(written.Failure().Message);
    Json blocks = Json::array();
    for (const encoder::BlockPlacement& block : written.Value()) blocks.push_back({block.Begin, block.End});
    Json json;
    json["blocks"] = std::move(blocks);
    return Answer(report::SpacedJson(json));
  } catch (const std::bad_alloc&) {
    return Refusal("the tape is too long for this browser's memory");
  }
}

// What the image at `path` holds, as `tapirex-cli info --json` gives it for one image
// (with its "error" when it is none), with the views named in `views`, comma-separated:
// "list" (the one that suits the program, as --list), "disassembly", "text" or "dump".
EMSCRIPTEN_KEEPALIVE const char* tapirex_info(const char* path, const char* shownPath, int dump,
                                              const char* views) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  const common::Result<report::ImageFacts> facts = report::ImageFactsOf(shownPath, bytes);
  if (!facts) return Answer(report::SpacedJson(report::ImageFailureJson(shownPath, facts.Failure().Message)));
  Json json = report::ImageJson(facts.Value(), static_cast<std::size_t>(dump));
  const tape::HeaderFields& fields = facts.Value().Fields;
  const std::span<const std::uint8_t> program = report::ProgramBytes(facts.Value());
  Json shown = Json::array();
  std::string kinds = views;
  for (std::size_t start = 0; start < kinds.size();) {
    std::size_t end = kinds.find(',', start);
    if (end == std::string::npos) end = kinds.size();
    const std::string kind = kinds.substr(start, end - start);
    start = end + 1;
    std::optional<contents::ContentsView> view;
    if (kind == "list") view = contents::ListView(fields, program);
    for (const contents::ViewKind other :
         {contents::ViewKind::Disassembly, contents::ViewKind::Text, contents::ViewKind::Dump})
      if (kind == contents::ViewKindName(other)) view = contents::MakeView(other, fields, program);
    if (view) shown.push_back(report::ViewJson(*view, fields.Load));
  }
  json["views"] = std::move(shown);
  return Answer(report::SpacedJson(json));
}

}  // extern "C"
