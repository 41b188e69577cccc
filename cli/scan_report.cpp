/*
 * Prints the finished results of a scan to standard output as text, JSON or CSV. Each public
 * printer walks the recordings and their programs, and the helpers above them turn outcomes into
 * words. JSON and CSV share StatusWord and OutcomeWord, so a script meets the same vocabulary in
 * both; the text form takes its program and block lines from the recovery library. Files is
 * matched to Programs by index and may be shorter, so each printer checks the index before using
 * it.
 */
#include "scan_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "json_text.h"
#include "recovery/scan_report.h"

namespace tapirex::cli {
namespace {

// For scripts: what the block is, as one of four words; how it was read, as another.
const char* StatusWord(const std::optional<recovery::BlockResult>& block) {
  if (!block) return "missing";
  // Without a default label, compilers can warn when a new enumerator is not handled; the return
  // after the switch covers values outside the enum.
  switch (block->Status) {
    case recovery::BlockStatus::Verified:
    case recovery::BlockStatus::VerifiedSecondCopy: return "verified";
    case recovery::BlockStatus::Merged:
    case recovery::BlockStatus::Repaired: return "repaired";
    case recovery::BlockStatus::Failed: return "damaged";
  }
  return "damaged";
}

// A block as JSON: the recovery library's report of it, with the status as one of four
// words and the family as a token, for scripts.
Json BlockJson(const recovery::TapeProgram& program, recovery::BlockKind kind, int rate) {
  const std::optional<recovery::BlockResult>& block =
      kind == recovery::BlockKind::Header ? program.Header : program.Body;
  // When there is no report the keys stay in place: counts become 0, the damaged list is empty and
  // the other report values are null, so the object has the same shape for every block.
  const std::optional<recovery::BlockReport> report = recovery::ReportBlock(program, kind, rate);
  Json json;
  json["status"] = StatusWord(block);
  json["source"] = report ? Json(report->Source) : Json();
  json["repaired_bits"] = report ? report->RepairedBits : 0;
  json["copies"] = report ? report->Copies : 0;
  json["copies_differ"] = report ? report->CopiesDiffer : 0;
  // Any family other than Mz2000 comes out as "mz700", so a new TimingFamily needs its own branch
  // here.
  json["family"] = !block ? Json() : block->Family == recovery::TimingFamily::Mz2000 ? "mz80b" : "mz700";
  json["position"] = report ? Json(report->Position) : Json();
  // Guards both dereferences of FailurePosition below.
  const bool failed = report && report->FailurePosition;
  json["failure_position"] = failed ? Json(*report->FailurePosition) : Json();
  // Seconds rounded to the millisecond: position 100000 at rate 44100 is 2.26757, which scales to
  // 2267.57, rounds to 2268 and gives 2.268. The cast keeps the division from dropping the
  // fraction.
  json["failure_time"] =
      failed ? Json(std::round(static_cast<double>(*report->FailurePosition) / rate * 1000) / 1000) : Json();
  Json damaged = Json::array();
  // Each range becomes a two-element array, First then Last.
  if (report)
    for (const recovery::ByteRange& range : report->Damaged) damaged.push_back({range.First, range.Last});
  json["damaged"] = std::move(damaged);
  json["damaged_count"] = report ? report->DamagedCount : 0;
  return json;
}

const char* OutcomeWord(recovery::FileOutcome outcome) {
  switch (outcome) {
    case recovery::FileOutcome::Written: return "written";
    case recovery::FileOutcome::Replaced: return "replaced";
    case recovery::FileOutcome::Unchanged: return "unchanged";
    case recovery::FileOutcome::Failed: return "failed";
  }
  return "failed";
}

// Failed leaves the switch to share the last return, which substitutes a fixed text when no
// Failure was recorded.
std::string FileLine(const recovery::ProgramFile& file) {
  switch (file.Outcome) {
    case recovery::FileOutcome::Written: return file.Path;
    case recovery::FileOutcome::Replaced: return file.Path + " (replaced)";
    case recovery::FileOutcome::Unchanged: return file.Path + " (unchanged: it holds these bytes already)";
    case recovery::FileOutcome::Failed: break;
  }
  return "not written: " + (file.Failure ? file.Failure->Message : std::string("unknown reason"));
}

// The heading goes only before the count or failure line; the indented lines below it carry no
// path. A failed recording ends after that single line.
void PrintRecordingText(const RecordingScan& recording, const std::string& heading,
                        const ReportStyle& style) {
  if (recording.Failure) {
    std::printf("%snot read: %s\n", heading.c_str(), recording.Failure->Message.c_str());
    return;
  }
  const recovery::ScanResult& scan = recording.Scan;
  std::printf("%s%zu program%s found\n", heading.c_str(), scan.Programs.size(),
              scan.Programs.size() == 1 ? "" : "s");
  for (std::size_t i = 0; i < scan.Programs.size(); ++i) {
    const recovery::TapeProgram& program = scan.Programs[i];
    std::printf("%s\n", recovery::ProgramLine(i + 1, program).c_str());
    for (const recovery::BlockKind kind : {recovery::BlockKind::Header, recovery::BlockKind::Body})
      std::printf("   %s %s\n", kind == recovery::BlockKind::Header ? "header:" : "body:  ",
                  recovery::BlockLine(recovery::ReportBlock(program, kind, scan.SampleRate)).c_str());
    if (!style.Listing && i < recording.Files.size())
      std::printf("   file:   %s\n", FileLine(recording.Files[i]).c_str());
  }
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside
// it: a"b,c becomes "a""b,c".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

void PrintTextReport(const std::vector<RecordingScan>& recordings, const ReportStyle& style) {
  for (const RecordingScan& recording : recordings)
    PrintRecordingText(recording, recordings.size() == 1 ? "" : recording.Path + ": ", style);
}

void PrintJsonReport(const std::vector<RecordingScan>& recordings) {
  Json list = Json::array();
  for (const RecordingScan& recording : recordings) {
    Json entry;
    PutPath(entry, "path", recording.Path);
    entry["error"] = recording.Failure ? Json(recording.Failure->Message) : Json();
    entry["rate"] = recording.Failure ? Json() : Json(recording.Scan.SampleRate);
    entry["channels"] = recording.Failure ? Json() : Json(recording.Channels);
    Json programs = Json::array();
    // Numbers are the index plus one, as in the text and CSV reports, so a program can be matched
    // across all three.
    for (std::size_t i = 0; i < recording.Scan.Programs.size(); ++i) {
      const recovery::TapeProgram& program = recording.Scan.Programs[i];
      const recovery::HeaderFields& f = program.Fields;
      Json json;
      json["number"] = i + 1;
      json["name"] = recovery::ProgramName(program);
      json["attribute"] = f.Attribute;
      json["size"] = f.Size;
      json["load"] = f.Load;
      json["exec"] = f.Exec;
      json["verified"] = program.Verified();
      // Null means no file entry exists for this program, and both "file" and "file_status" are
      // then null. A failed write also has a null "file", but its status is "failed".
      const recovery::ProgramFile* file = i < recording.Files.size() ? &recording.Files[i] : nullptr;
      if (file && file->Outcome != recovery::FileOutcome::Failed)
        PutPath(json, "file", file->Path);
      else
        json["file"] = nullptr;
      json["file_status"] = file ? Json(OutcomeWord(file->Outcome)) : Json();
      json["file_error"] = file && file->Failure ? Json(file->Failure->Message) : Json();
      json["header"] = BlockJson(program, recovery::BlockKind::Header, recording.Scan.SampleRate);
      json["body"] = BlockJson(program, recovery::BlockKind::Body, recording.Scan.SampleRate);
      programs.push_back(std::move(json));
    }
    entry["programs"] = std::move(programs);
    list.push_back(std::move(entry));
  }
  Json report;
  report["schema"] = 1;
  report["recordings"] = std::move(list);
  std::printf("%s\n", SpacedJson(report).c_str());
}

// Rows come from programs alone: a recording with none adds no row, and its Failure is not printed
// here.
void PrintCsvReport(const std::vector<RecordingScan>& recordings) {
  std::printf("recording,program,name,attribute,size,load,exec,verified,header,body,file,file_status\n");
  for (const RecordingScan& recording : recordings) {
    for (std::size_t i = 0; i < recording.Scan.Programs.size(); ++i) {
      const recovery::TapeProgram& program = recording.Scan.Programs[i];
      const recovery::HeaderFields& f = program.Fields;
      const recovery::ProgramFile* file = i < recording.Files.size() ? &recording.Files[i] : nullptr;
      const bool hasPath = file && file->Outcome != recovery::FileOutcome::Failed;
      // The column order must match the header line above, so a new column changes the header, the
      // format and the arguments together. The strings made by CsvField live until the printf call
      // ends, which keeps their c_str pointers valid. Only the path and name fields need quoting,
      // as the status words hold no special characters.
      std::printf("%s,%zu,%s,%d,%d,%d,%d,%s,%s,%s,%s,%s\n", CsvField(recording.Path).c_str(), i + 1,
                  CsvField(recovery::ProgramName(program)).c_str(), f.Attribute, f.Size, f.Load, f.Exec,
                  program.Verified() ? "true" : "false", StatusWord(program.Header), StatusWord(program.Body),
                  hasPath ? CsvField(file->Path).c_str() : "", file ? OutcomeWord(file->Outcome) : "");
    }
  }
}

}  // namespace tapirex::cli
