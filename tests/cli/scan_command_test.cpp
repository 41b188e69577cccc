// tapirex-cli scan as a user runs it: files written, report shapes and exit statuses.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "common/file_bytes.h"
#include "common/temporary_folder.h"
#include "copy_damage.h"
#include "sharp_tape.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tapirex::testing::ReadBytes;
using tapirex::testing::TemporaryFolder;

struct CommandResult {
  int Status = -1;
  std::string Output;
  std::string Errors;
};

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs `tapirex-cli scan ARGUMENTS` through the shell (so that ARGUMENTS may redirect).
CommandResult RunScan(const std::string& arguments) {
  CommandResult result;
  const TemporaryFolder errors;
  const fs::path errorFile = errors.Path() / "stderr";
  const std::string command = std::string(TAPIREX_CLI) + " scan " + arguments + " 2>" + Quoted(errorFile);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
    result.Output.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<std::uint8_t> errorBytes = ReadBytes(errorFile);
  result.Errors.assign(errorBytes.begin(), errorBytes.end());
  return result;
}

// The report as JSON; a report that does not parse (invalid UTF-8 included) fails here.
json ParsedReport(const CommandResult& result) {
  try {
    return json::parse(result.Output);
  } catch (const json::exception& error) {
    ADD_FAILURE() << error.what() << "\n" << result.Output;
    return json::object();
  }
}

void WriteCanonicalWav(const fs::path& path, const std::vector<std::uint8_t>& samples, int rate) {
  std::vector<std::uint8_t> file(44, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) file[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
  };
  std::copy_n("RIFF", 4, file.begin());
  put32(4, static_cast<std::uint32_t>(36 + samples.size()));
  std::copy_n("WAVEfmt ", 8, file.begin() + 8);
  put32(16, 16);
  file[20] = 1;
  file[22] = 1;
  put32(24, static_cast<std::uint32_t>(rate));
  put32(28, static_cast<std::uint32_t>(rate));
  file[32] = 1;
  file[34] = 8;
  std::copy_n("data", 4, file.begin() + 36);
  put32(40, static_cast<std::uint32_t>(samples.size()));
  file.insert(file.end(), samples.begin(), samples.end());
  tapirex::testing::WriteBytes(path, file);
}

// A tape holding one program called `name` whose body is 64 bytes made from `seed`;
// returns the image a scan should write for it.
std::vector<std::uint8_t> WriteTapeWithProgram(const fs::path& path, const std::string& name, int seed) {
  using tapirex::testing::SharpTape;
  std::vector<std::uint8_t> body(64);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + 1);
  const std::vector<std::uint8_t> header = tapirex::testing::HeaderBytes({name.begin(), name.end()}, 64);
  SharpTape tape;
  tape.Block(header, true).Block(body, false);
  WriteCanonicalWav(path, tape.Render(22050), 22050);
  std::vector<std::uint8_t> image(header.size() + body.size());
  std::copy(body.begin(), body.end(), std::copy(header.begin(), header.end(), image.begin()));
  return image;
}

TEST(ScanCommand, WritesVerifiedImagesAndReportsJson) {
  // A folder that does not exist yet is made.
  TemporaryFolder folder;
  const fs::path out = folder.Path() / "new" / "images";
  const CommandResult result =
      RunScan(Quoted(TAPIREX_FIXTURES_DIR "/two_programs.wav") + " -o " + Quoted(out) + " --json");
  EXPECT_EQ(result.Status, 0) << result.Errors;
  EXPECT_EQ(ReadBytes(out / "SPACE GAME.mzt"), ReadBytes(TAPIREX_FIXTURES_DIR "/basic.mzf"));
  EXPECT_EQ(ReadBytes(out / "ZEROS.mzt"), ReadBytes(TAPIREX_FIXTURES_DIR "/zeros.mzf"));

  const json report = ParsedReport(result);
  EXPECT_EQ(report["schema"], 1);
  ASSERT_EQ(report["recordings"].size(), 1u);
  const json& recording = report["recordings"][0];
  EXPECT_EQ(recording["path"], TAPIREX_FIXTURES_DIR "/two_programs.wav");
  EXPECT_FALSE(recording.contains("path_bytes"));
  EXPECT_EQ(recording["error"], nullptr);
  EXPECT_EQ(recording["rate"], 22050);
  ASSERT_EQ(recording["programs"].size(), 2u);
  const json& game = recording["programs"][0];
  EXPECT_EQ(game["number"], 1);
  EXPECT_EQ(game["name"], "SPACE GAME");
  EXPECT_EQ(game["attribute"], 2);
  EXPECT_EQ(game["size"], 2000);
  EXPECT_EQ(game["load"], 27599);
  EXPECT_EQ(game["exec"], 0);
  EXPECT_EQ(game["verified"], true);
  EXPECT_EQ(game["file"], (out / "SPACE GAME.mzt").string());
  EXPECT_EQ(game["file_status"], "written");
  for (const char* block : {"header", "body"}) {
    EXPECT_EQ(game[block]["status"], "verified") << block;
    EXPECT_EQ(game[block]["source"], "copy1") << block;
    EXPECT_EQ(game[block]["copies"], 2) << block;
    EXPECT_EQ(game[block]["family"], "mz700") << block;
    EXPECT_EQ(game[block]["polarity"], "normal") << block;
    EXPECT_EQ(game[block]["damaged"], json::array()) << block;
    EXPECT_EQ(game[block]["damaged_count"], 0) << block;
  }
  EXPECT_EQ(recording["programs"][1]["name"], "ZEROS");

  // Run again: the same bytes are there, and are left alone.
  const json again = ParsedReport(
      RunScan(Quoted(TAPIREX_FIXTURES_DIR "/two_programs.wav") + " -o " + Quoted(out) + " --json"));
  EXPECT_EQ(again["recordings"][0]["programs"][0]["file_status"], "unchanged");
  EXPECT_EQ(tapirex::testing::EntriesOf(out).size(), 2u);
}

// The Convert dialog reads an inverted block only with Reverse ticked, so the report says
// which blocks need it, in the text and in the JSON.
TEST(ScanCommand, ReportsThePolarityEachBlockWasReadIn) {
  const std::string recording = Quoted(TAPIREX_FIXTURES_DIR "/hello_inverted.wav");
  const json report = ParsedReport(RunScan(recording + " --list --json"));
  const json& program = report["recordings"][0]["programs"][0];
  for (const char* block : {"header", "body"}) EXPECT_EQ(program[block]["polarity"], "inverted") << block;
  EXPECT_NE(RunScan(recording + " --list").Output.find("from copy1, inverted)"), std::string::npos);
}

TEST(ScanCommand, FailedProgramIsWrittenAsBadWithItsDamage) {
  // A single-copy body with one bit wrong beyond doubt: nothing can verify it.
  using tapirex::testing::SharpTape;
  const std::vector<std::uint8_t> body(64, 0x5A);
  SharpTape tape;
  tape.Block(tapirex::testing::HeaderBytes({'B', 'A', 'D'}, 64), true)
      .Block(
          body, false, 1,
          [](std::size_t bit, bool one) {
            return std::pair{1.0, bit == 10 * 9 + 2 ? !one : one};
          },
          [](std::size_t, bool one) {
            return std::pair{1.0, one};
          });
  TemporaryFolder out;
  const fs::path recording = out.Path() / "tape.wav";
  WriteCanonicalWav(recording, tape.Render(22050), 22050);

  const CommandResult text = RunScan(Quoted(recording));
  EXPECT_EQ(text.Status, 1);
  EXPECT_TRUE(fs::exists(out.Path() / "BAD.bad.mzt"));
  EXPECT_FALSE(fs::exists(out.Path() / "BAD.mzt"));
  EXPECT_EQ(fs::file_size(out.Path() / "BAD.bad.mzt"), 128u + 64u);
  EXPECT_NE(text.Output.find("NOT VERIFIED"), std::string::npos) << text.Output;
  EXPECT_NE(text.Output.find("body:   failed"), std::string::npos) << text.Output;
  EXPECT_NE(text.Output.find("first failure at sample"), std::string::npos) << text.Output;

  const json report = ParsedReport(RunScan(Quoted(recording) + " --json"));
  const json& program = report["recordings"][0]["programs"][0];
  EXPECT_EQ(program["verified"], false);
  EXPECT_EQ(program["header"]["status"], "verified");
  EXPECT_EQ(program["body"]["status"], "damaged");
  // Every pulse is clean, so the bad bit cannot be found: the whole body is in doubt, in
  // image offsets, and the count of 1 bits is off by the one flipped bit.
  const json& damaged = program["body"];
  EXPECT_EQ(damaged["source"], "copy1");
  EXPECT_EQ(damaged["evidence"], "damaged");
  EXPECT_EQ(damaged["checksum_off_by"], -1);
  EXPECT_EQ(damaged["damaged"], json::parse("[[128, 191]]"));
  EXPECT_EQ(damaged["damaged_count"], 64);
  EXPECT_EQ(damaged["copies"], 1);
  // Where the first copy begins, as a sample and in seconds at 22050 Hz.
  EXPECT_EQ(damaged["failure_position"], 81216);
  EXPECT_DOUBLE_EQ(damaged["failure_time"].get<double>(), 3.683);
}

TEST(ScanCommand, UsageErrorsSayWhatWasWrong) {
  TemporaryFolder out;
  const fs::path silence = out.Path() / "silence.wav";
  WriteCanonicalWav(silence, std::vector<std::uint8_t>(50000, 128), 22050);
  fs::create_directory(out.Path() / "empty");
  // Usage errors: one line in the program's words, then where the options are explained.
  const struct {
    std::string Arguments;
    const char* Said;
  } usageErrors[] = {
      {"", "no recording given"},
      {Quoted(silence) + " --channel middle", "--channel must be left, right or best, not 'middle'"},
      {Quoted(silence) + " --bogus", "there is no option '--bogus'"},
      {Quoted(silence) + " -qx", "there is no option '-x' (in -qx)"},
      {Quoted(silence) + " --ext wav", "--ext must be mzt, mzf or m12, not 'wav'"},
      {Quoted(silence) + " -j 0", "-j needs a number of recordings to scan at once, from 1 to 4096"},
      {Quoted(silence) + " -j abc", "-j needs a number of recordings to scan at once, from 1 to 4096"},
      {Quoted(silence) + " -j", "-j needs a value"},
      {Quoted(silence) + " -o --list", "-o needs a value"},
      {Quoted(silence) + " --json=yes", "--json takes no value"},
      {Quoted(silence) + " --json --csv", "--json and --csv cannot go together"},
      {Quoted(silence) + " -q -v", "-q and -v cannot go together"},
      {"- - <" + Quoted(silence), "standard input (-) can be read only once"},
      {Quoted(silence) + " --rule frames.nope=1", "no rule named frames.nope (--rules lists them)"},
      {Quoted(silence) + " --rule blocks.leader_min_pulses=2.5",
       "rule blocks.leader_min_pulses: 2.5 must be a whole number"},
  };
  for (const auto& c : usageErrors) {
    const CommandResult result = RunScan(c.Arguments);
    EXPECT_EQ(result.Status, 2) << c.Arguments;
    EXPECT_EQ(result.Errors, "tapirex-cli scan: " + std::string(c.Said) +
                                 "\nTry 'tapirex-cli scan --help' for more information.\n")
        << c.Arguments;
  }
  const struct {
    std::string Arguments;
    int Status;
    const char* Said;  // on standard error
  } cases[] = {
      {Quoted(silence), 1, ""},  // nothing found
      {Quoted(out.Path() / "empty"), 2, "no audio files"},
      {Quoted(out.Path() / "missing.wav"), 2, "missing.wav"},
  };
  for (const auto& c : cases) {
    const CommandResult result = RunScan(c.Arguments);
    EXPECT_EQ(result.Status, c.Status) << c.Arguments << ": " << result.Errors;
    EXPECT_NE(result.Errors.find(c.Said), std::string::npos) << c.Arguments << ": " << result.Errors;
  }
  const CommandResult help = RunScan(Quoted(silence) + " --bogus --help");
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Output.find("Usage: tapirex-cli scan"), std::string::npos);
  // An output folder that cannot exist: a file error, and no image anywhere.
  std::ofstream(out.Path() / "file") << "x";
  EXPECT_EQ(
      RunScan(Quoted(TAPIREX_FIXTURES_DIR "/hello_u8_22k.wav") + " -o " + Quoted(out.Path() / "file" / "sub"))
          .Status,
      2);
  EXPECT_EQ(RunScan(Quoted(TAPIREX_FIXTURES_DIR "/hello_s16_44k_stereo.wav") + " --channel right -o " +
                    Quoted(out.Path()))
                .Status,
            0);
  EXPECT_TRUE(fs::exists(out.Path() / "HELLO.mzt"));
}

// The options a study sets the recovery's tolerances with, left out of the help: a rule set
// by name reaches the scan, and --rules lists them.
TEST(ScanCommand, RulesSetForAStudyReachTheScan) {
  TemporaryFolder folder;
  const fs::path recording = folder.Path() / "tape.wav";
  WriteTapeWithProgram(recording, "RULE", 3);
  const std::string written = " -o " + Quoted(folder.Path() / "out");
  EXPECT_EQ(RunScan(Quoted(recording) + written).Status, 0);
  const CommandResult strict = RunScan("--rule blocks.leader_min_pulses=30000 --rule frames.resync_reach=3 " +
                                       Quoted(recording) + written);
  EXPECT_EQ(strict.Status, 1) << strict.Errors;
  EXPECT_NE(strict.Output.find("0 programs found"), std::string::npos) << strict.Output;
  const CommandResult listed = RunScan("--rules");
  EXPECT_EQ(listed.Status, 0);
  EXPECT_NE(listed.Output.find("frames.resync_reach"), std::string::npos);
  EXPECT_EQ(RunScan("--help").Output.find("--rule"), std::string::npos);
}

// A box of tapes that each hold a program called TAPE, all different.
TEST(ScanCommand, ABatchKeepsEveryProgramWhenNamesClash) {
  TemporaryFolder box;
  std::vector<std::vector<std::uint8_t>> images;
  for (int i = 0; i < 10; ++i)
    images.push_back(WriteTapeWithProgram(box.Path() / ("tape" + std::to_string(i) + ".wav"), "TAPE", i));
  std::ofstream(box.Path() / "notes.txt") << "not a recording";

  // Beside the recordings, all in one folder: numbered, none replaced, in input order.
  const CommandResult first = RunScan(Quoted(box.Path()) + " -j 3 --json");
  EXPECT_EQ(first.Status, 0) << first.Errors;
  const json report = ParsedReport(first);
  ASSERT_EQ(report["recordings"].size(), 10u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const json& recording = report["recordings"][static_cast<std::size_t>(i)];
    EXPECT_EQ(recording["path"], (box.Path() / ("tape" + std::to_string(i) + ".wav")).string());
    const fs::path expected = box.Path() / (i == 0 ? "TAPE.mzt" : "TAPE-" + std::to_string(i + 1) + ".mzt");
    EXPECT_EQ(recording["programs"][0]["file"], expected.string());
    EXPECT_EQ(ReadBytes(expected), images[static_cast<std::size_t>(i)]);
  }
  // Once more: every image is there already, nothing new is made.
  const std::size_t entries = tapirex::testing::EntriesOf(box.Path()).size();
  const CommandResult second = RunScan(Quoted(box.Path()) + " --csv");
  EXPECT_EQ(second.Status, 0);
  EXPECT_EQ(std::count(second.Output.begin(), second.Output.end(), '\n'), 11);
  EXPECT_EQ(second.Output.find(",written"), std::string::npos) << second.Output;
  EXPECT_EQ(tapirex::testing::EntriesOf(box.Path()).size(), entries);

  // Into one -o folder: a folder per recording, in the format asked for.
  TemporaryFolder out;
  EXPECT_EQ(RunScan(Quoted(box.Path() / "tape0.wav") + " " + Quoted(box.Path() / "tape1.wav") +
                    " --ext m12 -o " + Quoted(out.Path()))
                .Status,
            0);
  EXPECT_EQ(ReadBytes(out.Path() / "tape0" / "TAPE.m12"), images[0]);
  EXPECT_EQ(ReadBytes(out.Path() / "tape1" / "TAPE.m12"), images[1]);
}

TEST(ScanCommand, ListingWritesNothing) {
  TemporaryFolder box;
  WriteTapeWithProgram(box.Path() / "tape.wav", "LISTED", 1);
  const CommandResult listed = RunScan(Quoted(box.Path() / "tape.wav") + " --list");
  EXPECT_EQ(listed.Status, 0);
  EXPECT_NE(listed.Output.find("\"LISTED\""), std::string::npos) << listed.Output;
  EXPECT_EQ(listed.Output.find("file:"), std::string::npos) << listed.Output;
  EXPECT_EQ(tapirex::testing::EntriesOf(box.Path()), std::vector<std::string>{"tape.wav"});

  // -q: the exit status alone; -v: what the recording is, on standard error.
  const CommandResult quiet = RunScan(Quoted(box.Path() / "tape.wav") + " --list -q");
  EXPECT_EQ(quiet.Status, 0);
  EXPECT_EQ(quiet.Output, "");
  const CommandResult verbose = RunScan(Quoted(box.Path() / "tape.wav") + " --list -v");
  EXPECT_NE(verbose.Errors.find("samples at 22050 per second, 1 channel"), std::string::npos)
      << verbose.Errors;
}

// --require-copies: a program resting on one copy's checksum fails the scan, one both copies
// confirm passes; the text says which it is either way.
TEST(ScanCommand, RequireCopiesRefusesWhatOneCopyAloneVerified) {
  TemporaryFolder box;
  WriteTapeWithProgram(box.Path() / "tape.wav", "TWO", 1);
  const std::string twoCopies = Quoted(box.Path() / "tape.wav") + " --list";
  const std::string oneCopy = Quoted(TAPIREX_FIXTURES_DIR "/mzf2wav/fast_clean_22k_u8.wav") + " --list";
  const CommandResult both = RunScan(twoCopies + " --require-copies");
  EXPECT_EQ(both.Status, 0) << both.Output;
  EXPECT_NE(both.Output.find(": verified by two copies"), std::string::npos) << both.Output;
  const CommandResult one = RunScan(oneCopy);
  EXPECT_EQ(one.Status, 0) << one.Output;
  EXPECT_NE(one.Output.find(": verified by one copy's checksum"), std::string::npos) << one.Output;
  EXPECT_EQ(RunScan(oneCopy + " --require-copies").Status, 1);
  EXPECT_EQ(ParsedReport(RunScan(oneCopy + " --json"))["recordings"][0]["programs"][0]["evidence"],
            "one-copy");
}

// A tape whose body's copies each pass their checksum with other bytes (another recording
// over copy 2); returns the image as each copy reads it.
std::array<std::vector<std::uint8_t>, 2> WriteSplicedTape(const fs::path& path) {
  using tapirex::testing::SharpTape;
  const std::vector<std::uint8_t> header = tapirex::testing::HeaderBytes({'T', 'W', 'O'}, 64);
  const std::array<std::vector<std::uint8_t>, 2> bodies{tapirex::testing::PseudoRandomBytes(64, 7),
                                                        tapirex::testing::PseudoRandomBytes(64, 99)};
  SharpTape tape;
  tapirex::testing::BlockOfPulses(tape.Block(header, true), false, tapirex::testing::PulsesOf(bodies[0]),
                                  tapirex::testing::PulsesOf(bodies[1]));
  WriteCanonicalWav(path, tape.Render(22050), 22050);
  std::array<std::vector<std::uint8_t>, 2> images;
  for (std::size_t c = 0; c < 2; ++c) {
    images[c] = header;
    images[c].insert(images[c].end(), bodies[c].begin(), bodies[c].end());
  }
  return images;
}

// Neither copy can be called the program: without --keep-doubtful nothing is written and the
// report says why; with it both readings lie side by side, and a second scan clobbers
// neither.
TEST(ScanCommand, ADoubtfulProgramIsWithheldOrKeptAsBothReadings) {
  TemporaryFolder box;
  const std::array<std::vector<std::uint8_t>, 2> images = WriteSplicedTape(box.Path() / "tape.wav");
  const fs::path out = box.Path() / "out";
  const std::string scan = Quoted(box.Path() / "tape.wav") + " -o " + Quoted(out);

  const CommandResult text = RunScan(scan);
  EXPECT_EQ(text.Status, 1) << text.Errors;
  EXPECT_NE(text.Output.find("file:   not written: both copies pass their checksums with other bytes"),
            std::string::npos)
      << text.Output;
  EXPECT_TRUE(fs::is_empty(out));
  const json withheld = ParsedReport(RunScan(scan + " --json"))["recordings"][0]["programs"][0];
  EXPECT_EQ(withheld["evidence"], "ambiguous");
  EXPECT_EQ(withheld["file"], nullptr);
  EXPECT_EQ(withheld["file_status"], "withheld");
  EXPECT_EQ(withheld["file_error"], nullptr);
  EXPECT_EQ(withheld["copy2_file"], nullptr);
  EXPECT_EQ(withheld["copy2_file_status"], nullptr);
  EXPECT_TRUE(fs::is_empty(out));

  const CommandResult kept = RunScan(scan + " --keep-doubtful --json");
  EXPECT_EQ(kept.Status, 1) << kept.Errors;
  const json both = ParsedReport(kept)["recordings"][0]["programs"][0];
  EXPECT_EQ(both["file"], (out / "TWO.copy1.mzt").string());
  EXPECT_EQ(both["copy2_file"], (out / "TWO.copy2.mzt").string());
  EXPECT_EQ(both["file_status"], "written");
  EXPECT_EQ(both["copy2_file_status"], "written");
  EXPECT_EQ(ReadBytes(out / "TWO.copy1.mzt"), images[0]);
  EXPECT_EQ(ReadBytes(out / "TWO.copy2.mzt"), images[1]);
  EXPECT_FALSE(fs::exists(out / "TWO.bad.mzt"));

  // Again, with copy 2's file changed meanwhile: copy 1's is found unchanged, copy 2's
  // goes beside the file in its way.
  tapirex::testing::WriteBytes(out / "TWO.copy2.mzt", {1, 2, 3});
  const std::string again = RunScan(scan + " --keep-doubtful --csv").Output;
  EXPECT_NE(again.find("TWO.copy1.mzt,unchanged,not_verified,,ambiguous," +
                       (out / "TWO-2.copy2.mzt").string() + ",written\n"),
            std::string::npos)
      << again;
  EXPECT_EQ(ReadBytes(out / "TWO-2.copy2.mzt"), images[1]);
  EXPECT_EQ(ReadBytes(out / "TWO.copy2.mzt"), (std::vector<std::uint8_t>{1, 2, 3}));
}

// Progress goes to standard error on a terminal, or on a pipe when asked for, and the line
// is blank again when the report comes.
TEST(ScanCommand, ProgressThroughABatchWhenAskedFor) {
  TemporaryFolder box;
  WriteTapeWithProgram(box.Path() / "a.wav", "FIRST", 6);
  WriteTapeWithProgram(box.Path() / "b.wav", "SECOND", 7);
  const std::string both = Quoted(box.Path() / "a.wav") + " " + Quoted(box.Path() / "b.wav") + " --list";
  EXPECT_EQ(RunScan(both).Errors, "");
  const CommandResult shown = RunScan(both + " --progress -j 1");
  EXPECT_EQ(shown.Status, 0) << shown.Errors;
  EXPECT_TRUE(shown.Errors.starts_with("\rscanning: recording 1 of 2, 0% in all")) << shown.Errors;
  EXPECT_NE(shown.Errors.find("\rscanning: recording 2 of 2, 50% in all"), std::string::npos) << shown.Errors;
  const std::string last = "scanning: recording 2 of 2, 100% in all";
  EXPECT_TRUE(shown.Errors.ends_with(last + "\r" + std::string(last.size(), ' ') + "\r")) << shown.Errors;
  EXPECT_NE(shown.Output.find("\"SECOND\""), std::string::npos);
}

TEST(ScanCommand, CsvQuotesFieldsThatNeedIt) {
  TemporaryFolder box;
  const fs::path recording = box.Path() / "a,\"b\".wav";
  WriteTapeWithProgram(recording, "CSV", 4);
  const CommandResult result = RunScan("--csv --list " + Quoted(recording));
  EXPECT_EQ(result.Status, 0) << result.Errors;
  const std::string quoted = "\"" + (box.Path() / "a,\"\"b\"\".wav").string() + "\"";
  EXPECT_EQ(
      result.Output,
      "recording,program,name,attribute,size,load,exec,verified,header,body,file,file_status,status,error,"
      "evidence,copy2_file,copy2_file_status\n" +
          quoted + ",1,CSV,1,64,4608,4608,true,verified,verified,,,verified,,copies-agree,,\n");
}

// A script reading the CSV sees every recording it gave, whatever became of it.
TEST(ScanCommand, CsvHasALineForEveryRecording) {
  TemporaryFolder box;
  WriteTapeWithProgram(box.Path() / "tape.wav", "FOUND", 5);
  WriteCanonicalWav(box.Path() / "silence.wav", std::vector<std::uint8_t>(50000, 128), 22050);
  const CommandResult result =
      RunScan("--csv --list " + Quoted(box.Path() / "tape.wav") + " " + Quoted(box.Path() / "silence.wav") +
              " " + Quoted(box.Path() / "gone.wav"));
  EXPECT_EQ(result.Status, 2) << result.Errors;
  std::vector<std::string> lines;
  std::istringstream text(result.Output);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << result.Output;
  const std::string folder = box.Path().string();
  EXPECT_EQ(lines[1],
            folder + "/tape.wav,1,FOUND,1,64,4608,4608,true,verified,verified,,,verified,,copies-agree,,");
  EXPECT_EQ(lines[2], folder + "/silence.wav,,,,,,,,,,,,no_program,,,,");
  EXPECT_TRUE(lines[3].starts_with(folder + "/gone.wav,,,,,,,,,,,,error,")) << lines[3];
  EXPECT_NE(lines[3].find("gone.wav"), lines[3].rfind("gone.wav"))
      << "the error names the file: " << lines[3];
}

TEST(ScanCommand, StandardInputIsReadAndItsImagesGoToTheCurrentFolder) {
  TemporaryFolder box;
  const std::vector<std::uint8_t> image = WriteTapeWithProgram(box.Path() / "tape.wav", "PIPED", 2);
  fs::create_directory(box.Path() / "here");
  const std::string command = "cd " + Quoted(box.Path() / "here") + " && cat ../tape.wav | " +
                              std::string(TAPIREX_CLI) + " scan - >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadBytes(box.Path() / "here" / "PIPED.mzt"), image);
}

TEST(ScanCommand, APathThatIsNotUtf8StillGivesValidJson) {
  TemporaryFolder box;
  const fs::path recording = box.Path() / "t\xff\xfe.wav";
  WriteTapeWithProgram(recording, "ODD", 3);
  const CommandResult result = RunScan(Quoted(recording) + " --json --list");
  EXPECT_EQ(result.Status, 0) << result.Errors;
  const json report = ParsedReport(result);
  const json& entry = report["recordings"][0];
  const std::string path = entry["path"];
  EXPECT_NE(path.find("t\xEF\xBF\xBD\xEF\xBF\xBD.wav"), std::string::npos) << path;
  std::string hex;
  for (const unsigned char c : recording.string()) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", c);
    hex += digits;
  }
  EXPECT_EQ(entry["path_bytes"], hex);
}

}  // namespace
