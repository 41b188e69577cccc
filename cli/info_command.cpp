// tapirex-cli info: what a tape image holds, without a recording: the header's fields, the
// body's length against the header's, and the first bytes of the body.

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "common/error.h"
#include "contents_output.h"
#include "image_input.h"
#include "report/contents_report.h"
#include "report/image_report.h"
#include "tape/image.h"

namespace tapirex::cli {

using report::Json;
using report::SpacedJson;
namespace {

constexpr const char* kInfoUsage =
    "Usage: tapirex-cli info IMAGE... [--dump N] [--list] [--disassemble] [--text] [--basic NAME]\n"
    "                                 [--json]\n"
    "\n"
    "Shows what each tape image (.mzt, .mzf, .m12: a 128-byte header, then the body) holds:\n"
    "the header's attribute with its type, the name (in the machine's character set, shown\n"
    "as readable text), the body size, the load and execution addresses, whether the file\n"
    "holds as many body bytes as the header gives, and a hex and character dump of the\n"
    "body's first bytes. --list, --disassemble and --text add what the body holds, a line\n"
    "at a time. IMAGE may be -, standard input.\n"
    "\n"
    "Options:\n"
    "  --dump N   bytes of the body to dump (default 64, 0 for none)\n"
    "  --list        the program as it suits it: a BASIC program's listing, machine code's\n"
    "                disassembly from the load address, anything else as text\n"
    "  --disassemble the body as Z80 instructions from the load address, exec marked\n"
    "  --text        the body as the machine's characters, a line per carriage return\n"
    "  --basic NAME  read a listing as this BASIC (sp5025: MZ-80K, sa5510: MZ-80A,\n"
    "                1z013b: MZ-700) instead of the one the header suggests\n"
    "  --json     print one JSON array with an object per image instead of text\n"
    "\n"
    "JSON keys per image: file, attribute, type, name, name_bytes (hex), size, load, exec,\n"
    "body_bytes (in the file after the header), size_check (\"ok\", \"short\" or \"long\"),\n"
    "dump (hex of the dumped bytes), views (one object per view asked for: kind, basic,\n"
    "lines, each line with offset and length in the body, address, text; after error), error (null; for a "
    "file that "
    "cannot be read, why, and\n"
    "every other key but file null).\n"
    "\n"
    "Exit status: 0 when every image holds the body its header gives; 1 when any holds fewer\n"
    "bytes; 2 for usage errors and files that cannot be read or are shorter than a header.\n";

constexpr std::size_t kBytesPerLine = 16;

using report::Hex;
using report::ImageFacts;

std::string SizeCheckText(const ImageFacts& facts) {
  const std::size_t size = facts.Fields.Size;
  if (facts.Body.size() < size)
    return "only " + std::to_string(facts.Body.size()) +
           " bytes follow the header: " + std::to_string(size - facts.Body.size()) + " missing";
  if (facts.Body.size() > size)
    return std::to_string(facts.Body.size() - size) + " bytes after the body, not part of the program";
  return "the file holds the whole body";
}

// The program's bytes: the body as long as the header says, or what the file holds of it.
void PrintText(const ImageFacts& facts, std::size_t dump, const ContentsRequest& request) {
  const tape::HeaderFields& f = facts.Fields;
  std::printf("%s\n", facts.Path.c_str());
  std::printf("  attribute: %02X (%s)\n", f.Attribute, tape::AttributeTypeName(f.Attribute).c_str());
  std::printf("  name:      \"%s\"\n", tape::NameText(f.Name).c_str());
  std::printf("  size:      %u bytes (%04X)\n", static_cast<unsigned>(f.Size), static_cast<unsigned>(f.Size));
  std::printf("  load:      %04X\n", static_cast<unsigned>(f.Load));
  std::printf("  exec:      %04X\n", static_cast<unsigned>(f.Exec));
  std::printf("  body:      %s\n", SizeCheckText(facts).c_str());
  const std::span<const std::uint8_t> shown = std::span(facts.Body).first(std::min(dump, facts.Body.size()));
  for (std::size_t line = 0; line < shown.size(); line += kBytesPerLine) {
    const auto bytes = shown.subspan(line, std::min(kBytesPerLine, shown.size() - line));
    std::string characters;
    for (const std::uint8_t b : bytes) characters += tape::ReadableCharacter(b);
    std::printf("  %04zX  %-47s  %s\n", line, Hex(bytes, " ").c_str(), characters.c_str());
  }
  for (const contents::ContentsView& view : RequestedViews(request, f, report::ProgramBytes(facts)))
    std::fputs(ViewText(view, "  ").c_str(), stdout);
}

// The image's JSON with the views asked for.
Json AsJson(const ImageFacts& facts, std::size_t dump, const ContentsRequest& request) {
  Json object = report::ImageJson(facts, dump);
  Json views = Json::array();
  for (const contents::ContentsView& view :
       RequestedViews(request, facts.Fields, report::ProgramBytes(facts)))
    views.push_back(report::ViewJson(view, facts.Fields.Load));
  object["views"] = std::move(views);
  return object;
}

// The image file at `path`, read whole.
common::Result<ImageFacts> ReadFacts(const std::string& path) {
  const common::Result<std::vector<std::uint8_t>> bytes = ReadImageBytes(path);
  if (!bytes) return bytes.Failure();
  return report::ImageFactsOf(path, bytes.Value());
}

}  // namespace

int RunInfoCommand(const std::vector<std::string>& args) {
  std::vector<std::string> images;
  std::optional<std::string> dumpText;
  bool json = false;
  ContentsRequest request;
  CLI::App app;
  app.add_flag("--list", request.List);
  app.add_flag("--disassemble", request.Disassemble);
  app.add_flag("--text", request.Text);
  app.add_option("--basic", request.BasicName);
  app.add_option("--dump", dumpText);
  app.add_flag("--json", json);
  app.add_option("IMAGE", images);
  if (const std::optional<int> done = ParseCommandLine(app, args, "info", kInfoUsage)) return *done;
  std::size_t dump = 64;
  if (dumpText) {
    const char* end = dumpText->data() + dumpText->size();
    const auto [ptr, ec] = std::from_chars(dumpText->data(), end, dump);
    if (ec != std::errc() || ptr != end || dump > tape::kMaxBodyLength)
      return UsageError("info", "--dump needs a number of bytes from 0 to 65535");
  }
  if (const std::optional<std::string> problem = BasicProblem(request)) return UsageError("info", *problem);
  if (images.empty()) return UsageError("info", "no IMAGE given");
  if (StandardInputRepeated(images)) return UsageError("info", "standard input (-) can be read only once");

  int status = kExitOk;
  Json all = Json::array();
  for (const std::string& path : images) {
    const common::Result<ImageFacts> facts = ReadFacts(path);
    if (!facts) {
      std::fprintf(stderr, "tapirex-cli info: %s\n", facts.Failure().Message.c_str());
      if (json) {
        all.push_back(report::ImageFailureJson(path, facts.Failure().Message));
        all.back()["views"] = nullptr;
      }
      status = kExitUsage;
      continue;
    }
    if (report::SizeCheck(facts.Value()) == "short" && status == kExitOk) status = kExitFailedBlock;
    if (json)
      all.push_back(AsJson(facts.Value(), dump, request));
    else
      PrintText(facts.Value(), dump, request);
  }
  if (json) std::printf("%s\n", SpacedJson(all).c_str());
  return status;
}

}  // namespace tapirex::cli
