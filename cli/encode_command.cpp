// tapirex-cli encode: writes tape images as a recording a real machine loads, in the
// machine's own format (leader, tape mark, both copies) and timing.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "advice.h"
#include "command_line.h"
#include "commands.h"
#include "common/file_identity.h"
#include "encoder/wav_writer.h"
#include "image_input.h"
#include "progress_line.h"
#include "tape/image.h"

namespace tapirex::cli {
namespace {

constexpr const char* kEncodeUsage =
    "Usage: tapirex-cli encode IMAGE... -o OUT.wav [--family mz700|mz80b] [--rate N]\n"
    "                          [--bits 8|16] [--copies 1|2] [--invert] [--gap SECONDS]\n"
    "                          [--shape square|soft] [--force] [--progress]\n"
    "\n"
    "Writes the programs of the tape images (.mzt, .mzf, .m12: a 128-byte header, then the\n"
    "body) one after the other as one tape, the way the machine's SAVE records them: the\n"
    "ROM's leader, tape mark and long pulse, the header block, then the body block, each\n"
    "written twice. Play the WAV file into a real machine, or record it onto a cassette.\n"
    "IMAGE may be -, standard input.\n"
    "\n"
    "Options:\n"
    "  -o OUT.wav        the recording to write, whole or not at all; - (or /dev/stdout)\n"
    "                    writes it to standard output and the report to standard error.\n"
    "                    A pipe or device is written to, a symbolic link written through\n"
    "                    to its file; an existing file with other contents is kept\n"
    "  --force           replace an existing OUT.wav with other contents\n"
    "  --family F        mz700 (MZ-80K, MZ-700, MZ-800; the default) or mz80b (MZ-80B,\n"
    "                    MZ-2000, MZ-2200), whose pulses are shorter\n"
    "  --rate N          samples per second, 8000 to 192000 (default 44100)\n"
    "  --bits B          8 (unsigned) or 16 (signed) bits per sample (default 16)\n"
    "  --copies C        copies of each block: 2 as the machines write them (default), or 1\n"
    "  --invert          start each pulse with its high half instead of its low half\n"
    "  --gap SECONDS     silence between programs (default 1)\n"
    "  --shape S         square pulses (default) or soft ones, with ramped edges\n"
    "  --progress        show progress on standard error even when it is not a terminal\n"
    "                    (it is shown on a terminal)\n"
    "\n"
    "An image is refused, and nothing written, when it is shorter than its header or its\n"
    "header gives a body longer than the bytes after it; bytes after the body are left out.\n"
    "\n"
    "Exit status: 0 when the recording was written; 2 for usage errors, images that cannot\n"
    "be read or are malformed, and a recording that cannot be written.\n";

struct UsageProblem {
  std::string Message;
};

template <typename Number>
Number NumberIn(const std::optional<std::string>& text, Number fallback, Number low, Number high,
                const std::string& problem) {
  if (!text) return fallback;
  Number value{};
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end || !(value >= low && value <= high)) throw UsageProblem{problem};
  return value;
}

struct TypedOptions {
  std::vector<std::string> Images;
  std::optional<std::string> Output, Family, Rate, Bits, Copies, Gap, Shape;
  bool Invert = false;
  bool Force = false;
  bool Progress = false;
};

encoder::RenderOptions CheckOptions(const TypedOptions& typed) {
  if (typed.Images.empty()) throw UsageProblem{"no IMAGE given"};
  if (!typed.Output || typed.Output->empty()) throw UsageProblem{"no output given: -o OUT.wav"};
  encoder::RenderOptions options;
  if (typed.Family) {
    const std::optional<tape::Family> family = tape::FamilyNamed(*typed.Family);
    if (!family) throw UsageProblem{"--family must be mz700 or mz80b"};
    options.Family = *family;
  }
  options.SampleRate =
      NumberIn(typed.Rate, 44100, 8000, 192000, "--rate needs a whole number from 8000 to 192000");
  options.Bits = NumberIn(typed.Bits, 16, 8, 16, "--bits must be 8 or 16");
  if (options.Bits != 8 && options.Bits != 16) throw UsageProblem{"--bits must be 8 or 16"};
  options.Copies = NumberIn(typed.Copies, 2, 1, 2, "--copies must be 1 or 2");
  options.GapSeconds =
      NumberIn(typed.Gap, 1.0, 0.0, 3600.0, "--gap needs a number of seconds from 0 to 3600");
  options.Invert = typed.Invert;
  if (typed.Shape) {
    if (*typed.Shape == "soft")
      options.Shape = encoder::PulseShape::Soft;
    else if (*typed.Shape != "square")
      throw UsageProblem{"--shape must be square or soft"};
  }
  return options;
}

// The recording as a stream on standard output, for a player or another program.
common::Result<std::vector<encoder::BlockPlacement>> WriteToStandardOutput(
    std::span<const tape::TapeImage> images, const encoder::RenderOptions& options) {
  common::Result<encoder::TapeWav> wav = encoder::MakeTapeWav(images, options);
  if (!wav) return common::Error{"standard output: " + wav.Failure().Message};
  const std::vector<std::uint8_t>& bytes = wav.Value().Bytes;
  errno = 0;
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
  if (!written) {
    const int reason = errno;
    std::clearerr(stdout);  // said here, not again when the streams are finished
    return common::Error{std::string("Cannot write the standard output") + (reason ? ": " : "") +
                         (reason ? std::strerror(reason) : "")};
  }
  return std::move(wav.Value().Blocks);
}

}  // namespace

int RunEncodeCommand(const std::vector<std::string>& args) {
  TypedOptions typed;
  CLI::App app;
  app.add_option("-o,--output", typed.Output);
  app.add_option("--family", typed.Family);
  app.add_option("--rate", typed.Rate);
  app.add_option("--bits", typed.Bits);
  app.add_option("--copies", typed.Copies);
  app.add_option("--gap", typed.Gap);
  app.add_option("--shape", typed.Shape);
  app.add_flag("--invert", typed.Invert);
  app.add_flag("--force", typed.Force);
  app.add_flag("--progress", typed.Progress);
  app.add_option("IMAGE", typed.Images);
  if (const std::optional<int> done = ParseCommandLine(app, args, "encode", kEncodeUsage)) return *done;
  encoder::RenderOptions options;
  try {
    options = CheckOptions(typed);
  } catch (const UsageProblem& problem) {
    return UsageError("encode", problem.Message);
  }

  if (StandardInputRepeated(typed.Images))
    return UsageError("encode", "standard input (-) can be read only once");

  // Every image is read, and found sound, before anything is written.
  const bool toStandardOutput = *typed.Output == "-" || *typed.Output == "/dev/stdout";
  const std::optional<common::FileIdentity> output =
      toStandardOutput ? std::nullopt : common::IdentityOf(*typed.Output);
  std::vector<tape::TapeImage> images;
  for (const std::string& path : typed.Images) {
    const std::optional<common::FileIdentity> input = common::IdentityOf(path);
    if (output && input && output->SameFileAs(*input) && output->RegularFile) {
      std::fprintf(stderr, "tapirex-cli encode: %s: the output would replace this image\n", path.c_str());
      return kExitUsage;
    }
    const common::Result<std::vector<std::uint8_t>> bytes = ReadImageBytes(path);
    common::Result<tape::TapeImage> image = bytes ? tape::ParseImage(bytes.Value(), ImageName(path))
                                                  : common::Result<tape::TapeImage>(bytes.Failure());
    if (!image) {
      std::fprintf(stderr, "tapirex-cli encode: %s\n", image.Failure().Message.c_str());
      return kExitUsage;
    }
    images.push_back(std::move(image.Value()));
  }

  ProgressLine line(ShowsProgress(typed.Progress, false));
  BatchProgress progress(line, "encoding", "", 1);
  options.Progress = [&progress](double done) { progress.Update(0, done); };
  const common::Result<std::vector<encoder::BlockPlacement>> written =
      toStandardOutput
          ? WriteToStandardOutput(images, options)
          : encoder::WriteTapeWav(
                *typed.Output, images, options,
                {.ReplaceReadOnly = typed.Force, .KeepOtherContents = !typed.Force, .WriteThrough = true});
  line.Clear();
  if (!written) {
    std::fprintf(stderr, "tapirex-cli encode: %s%s\n", written.Failure().Message.c_str(),
                 AdviceFor(written.Failure().Message).c_str());
    return kExitUsage;
  }
  // Where each block lies: the selections for the window's Info and Body buttons. When the
  // recording itself goes to standard output, this goes beside it, to standard error.
  FILE* report = toStandardOutput ? stderr : stdout;
  const std::vector<encoder::BlockPlacement>& blocks = written.Value();
  for (std::size_t i = 0; i < images.size(); ++i) {
    const tape::HeaderFields fields = images[i].Fields();
    std::fprintf(report, "%s: \"%s\", %s, %u bytes\n", typed.Images[i].c_str(),
                 tape::NameText(fields.Name).c_str(), tape::AttributeTypeName(fields.Attribute).c_str(),
                 static_cast<unsigned>(fields.Size));
    for (std::size_t b = 2 * i; b < 2 * i + 2 && b < blocks.size(); ++b)
      std::fprintf(report, "  %s block: samples %zu to %zu (%.3f s to %.3f s)\n",
                   blocks[b].Header ? "header" : "body", blocks[b].Begin, blocks[b].End,
                   static_cast<double>(blocks[b].Begin) / options.SampleRate,
                   static_cast<double>(blocks[b].End) / options.SampleRate);
  }
  std::fprintf(report, "wrote %s (%s, %d copies, %d/s, %d bits)\n",
               toStandardOutput ? "standard output" : typed.Output->c_str(),
               std::string(tape::FamilyName(options.Family)).c_str(), options.Copies, options.SampleRate,
               options.Bits);
  return kExitOk;
}

}  // namespace tapirex::cli
