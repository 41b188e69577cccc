#include "report/recording_report.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "common/text_format.h"
#include "recovery/scan_report.h"
#include "report/json_text.h"
#include "tape/family.h"

namespace tapirex::report {
namespace {

// For scripts: what the block is, as one of four words; how it was read, as another.
const char* StatusWord(const std::optional<recovery::BlockResult>& block) {
  if (!block) return "missing";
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
Json BlockJson(const recovery::ScanResult& scan, const recovery::TapeProgram& program,
               recovery::BlockKind kind) {
  const int rate = scan.SampleRate;
  const std::optional<recovery::BlockResult>& block =
      kind == recovery::BlockKind::Header ? program.Header : program.Body;
  const std::optional<recovery::BlockReport> report = recovery::ReportBlock(scan, program, kind);
  Json json;
  json["status"] = StatusWord(block);
  json["evidence"] = recovery::EvidenceWord(block ? block->Evidence : recovery::EvidenceLevel::Missing);
  json["second_copy_other"] = block && block->SecondCopyOther;
  json["source"] = report ? Json(report->Source) : Json();
  json["repaired_bits"] = report ? report->RepairedBits : 0;
  json["copies"] = report ? report->Copies : 0;
  json["copies_differ"] = report ? report->CopiesDiffer : 0;
  json["family"] = !block ? Json() : Json(std::string(tape::FamilyName(block->Family)));
  json["polarity"] = report ? Json(recovery::PolarityText(report->Inverted)) : Json();
  json["position"] = report ? Json(report->Position) : Json();
  const bool failed = report && report->FailurePosition;
  json["failure_position"] = failed ? Json(*report->FailurePosition) : Json();
  json["failure_time"] =
      failed ? Json(std::round(static_cast<double>(*report->FailurePosition) / rate * 1000) / 1000) : Json();
  Json damaged = Json::array();
  if (report)
    for (const recovery::ByteRange& range : report->Damaged) damaged.push_back({range.First, range.Last});
  json["damaged"] = std::move(damaged);
  json["damaged_count"] = report ? report->DamagedCount : 0;
  json["checksum_off_by"] = report && report->ChecksumOffBy ? Json(*report->ChecksumOffBy) : Json();
  return json;
}

const char* OutcomeWord(recovery::FileOutcome outcome) {
  switch (outcome) {
    case recovery::FileOutcome::Written: return "written";
    case recovery::FileOutcome::Replaced: return "replaced";
    case recovery::FileOutcome::Unchanged: return "unchanged";
    case recovery::FileOutcome::Failed: return "failed";
    case recovery::FileOutcome::Withheld: return "withheld";
  }
  return "failed";
}

// File names in the text are as a terminal may show them: a recording's name may hold
// anything but '/'.
std::string ImageLine(const recovery::ImageFile& file) {
  const std::string path = common::PrintableText(file.Path);
  switch (file.Outcome) {
    case recovery::FileOutcome::Written: return path;
    case recovery::FileOutcome::Replaced: return path + " (replaced)";
    case recovery::FileOutcome::Unchanged: return path + " (unchanged: it holds these bytes already)";
    case recovery::FileOutcome::Withheld:
      return "not written: both copies pass their checksums with other bytes, so neither is the program";
    case recovery::FileOutcome::Failed: break;
  }
  return "not written: " + common::PrintableText(file.Failure ? file.Failure->Message : "unknown reason");
}

std::string FileLine(const recovery::ProgramFile& file) {
  if (!file.SecondCopy) return ImageLine(file);
  return ImageLine(file) + "\n           " + ImageLine(*file.SecondCopy) +
         " (both copies' readings: they pass their checksums with other bytes)";
}

// The path of an image that is there to be read, else nothing.
const std::string* PathOf(const recovery::ImageFile* file) {
  const bool there = file && file->Outcome != recovery::FileOutcome::Failed &&
                     file->Outcome != recovery::FileOutcome::Withheld;
  return there ? &file->Path : nullptr;
}

// The first reason an image of the program could not be written.
const common::Error* FailureOf(const recovery::ProgramFile* file) {
  if (!file) return nullptr;
  if (file->Failure) return &*file->Failure;
  if (file->SecondCopy && file->SecondCopy->Failure) return &*file->SecondCopy->Failure;
  return nullptr;
}

void AddRecordingText(std::string& out, const RecordingScan& recording, const std::string& heading,
                      const ReportStyle& style) {
  if (recording.Failure) {
    out += heading + "not read: " + common::PrintableText(recording.Failure->Message) + "\n";
    return;
  }
  const recovery::ScanResult& scan = recording.Scan;
  const std::size_t count = scan.Programs.size();
  out += heading + std::to_string(count) + (count == 1 ? " program" : " programs") + " found\n";
  for (std::size_t i = 0; i < count; ++i) {
    const recovery::TapeProgram& program = scan.Programs[i];
    out += recovery::ProgramLine(i + 1, program) + "\n";
    for (const recovery::BlockKind kind : {recovery::BlockKind::Header, recovery::BlockKind::Body})
      out += std::string("   ") + (kind == recovery::BlockKind::Header ? "header:" : "body:  ") + " " +
             recovery::BlockLine(recovery::ReportBlock(scan, program, kind)) + "\n";
    if (!style.Listing && i < recording.Files.size())
      out += "   file:   " + FileLine(recording.Files[i]) + "\n";
  }
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::string TextReport(const std::vector<RecordingScan>& recordings, const ReportStyle& style) {
  std::string out;
  for (const RecordingScan& recording : recordings)
    AddRecordingText(out, recording,
                     recordings.size() == 1 ? "" : common::PrintableText(recording.Path) + ": ", style);
  return out;
}

std::string JsonReport(const std::vector<RecordingScan>& recordings) {
  Json list = Json::array();
  for (const RecordingScan& recording : recordings) {
    Json entry;
    PutPath(entry, "path", recording.Path);
    entry["error"] = recording.Failure ? Json(recording.Failure->Message) : Json();
    entry["rate"] = recording.Failure ? Json() : Json(recording.Scan.SampleRate);
    entry["channels"] = recording.Failure ? Json() : Json(recording.Channels);
    Json programs = Json::array();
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
      json["evidence"] = recovery::EvidenceWord(program.Evidence());
      const recovery::ProgramFile* file = i < recording.Files.size() ? &recording.Files[i] : nullptr;
      if (const std::string* path = PathOf(file))
        PutPath(json, "file", *path);
      else
        json["file"] = nullptr;
      json["file_status"] = file ? Json(OutcomeWord(file->Outcome)) : Json();
      const common::Error* failure = FailureOf(file);
      json["file_error"] = failure ? Json(failure->Message) : Json();
      const recovery::ImageFile* second = file && file->SecondCopy ? &*file->SecondCopy : nullptr;
      if (const std::string* path = PathOf(second))
        PutPath(json, "copy2_file", *path);
      else
        json["copy2_file"] = nullptr;
      json["copy2_file_status"] = second ? Json(OutcomeWord(second->Outcome)) : Json();
      json["header"] = BlockJson(recording.Scan, program, recovery::BlockKind::Header);
      json["body"] = BlockJson(recording.Scan, program, recovery::BlockKind::Body);
      programs.push_back(std::move(json));
    }
    entry["programs"] = std::move(programs);
    list.push_back(std::move(entry));
  }
  Json report;
  report["schema"] = 1;
  report["recordings"] = std::move(list);
  return SpacedJson(report) + "\n";
}

std::string CsvReport(const std::vector<RecordingScan>& recordings) {
  std::string out =
      "recording,program,name,attribute,size,load,exec,verified,header,body,file,file_status,status,error,"
      "evidence,copy2_file,copy2_file_status\n";
  const auto addLine = [&out](std::initializer_list<std::string> fields) {
    bool first = true;
    for (const std::string& field : fields) {
      out += (first ? "" : ",") + field;
      first = false;
    }
    out += "\n";
  };
  const std::string nothing;
  for (const RecordingScan& recording : recordings) {
    const std::string path = CsvField(recording.Path);
    const std::string failure = recording.Failure ? CsvField(recording.Failure->Message) : "";
    // A recording that gave no program still has its line, so that a script sees every input.
    if (recording.Scan.Programs.empty()) {
      addLine({path, nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing,
               nothing, recording.Failure ? "error" : "no_program", failure, nothing, nothing, nothing});
      continue;
    }
    for (std::size_t i = 0; i < recording.Scan.Programs.size(); ++i) {
      const recovery::TapeProgram& program = recording.Scan.Programs[i];
      const recovery::HeaderFields& f = program.Fields;
      const recovery::ProgramFile* file = i < recording.Files.size() ? &recording.Files[i] : nullptr;
      const std::string* filePath = PathOf(file);
      const recovery::ImageFile* second = file && file->SecondCopy ? &*file->SecondCopy : nullptr;
      const std::string* secondPath = PathOf(second);
      const common::Error* fileFailure = FailureOf(file);
      const std::string error = fileFailure ? CsvField(fileFailure->Message) : failure;
      addLine({path, std::to_string(i + 1), CsvField(recovery::ProgramName(program)),
               std::to_string(f.Attribute), std::to_string(f.Size), std::to_string(f.Load),
               std::to_string(f.Exec), program.Verified() ? "true" : "false", StatusWord(program.Header),
               StatusWord(program.Body), filePath ? CsvField(*filePath) : nothing,
               file ? OutcomeWord(file->Outcome) : nothing, program.Verified() ? "verified" : "not_verified",
               error, recovery::EvidenceWord(program.Evidence()),
               secondPath ? CsvField(*secondPath) : nothing,
               second ? OutcomeWord(second->Outcome) : nothing});
    }
  }
  return out;
}

}  // namespace tapirex::report
