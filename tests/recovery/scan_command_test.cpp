// tapirex-cli scan as a user runs it: files written, report shapes and exit statuses.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/file_bytes.h"
#include "sharp_tape.h"

namespace {

namespace fs = std::filesystem;
using tapirex::testing::ReadBytes;

struct CommandResult {
  int Status = -1;
  std::string Output;
};

CommandResult RunScan(const std::string& arguments) {
  CommandResult result;
  const std::string command = std::string(TAPIREX_CLI) + " scan " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
    result.Output.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

fs::path FreshFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("tapirex_scan_" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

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
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

TEST(ScanCommand, WritesVerifiedImagesAndReportsJson) {
  // A folder that does not exist yet is made.
  const fs::path out = FreshFolder("json") / "new" / "images";
  const CommandResult result = RunScan(std::string(Quoted(TAPIREX_FIXTURES_DIR "/two_programs.wav")) +
                                       " -o " + Quoted(out) + " --json");
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(ReadBytes(out / "SPACE GAME.mzt"), ReadBytes(TAPIREX_FIXTURES_DIR "/basic.mzf"));
  EXPECT_EQ(ReadBytes(out / "ZEROS.mzt"), ReadBytes(TAPIREX_FIXTURES_DIR "/zeros.mzf"));
  for (const char* key : {"{\"recording\": ", "\"rate\": 22050", "\"programs\": [{\"name\": \"SPACE GAME\"",
                          "\"attribute\": 2", "\"size\": 2000", "\"load\": 27599", "\"exec\": 0",
                          "\"verified\": true", "\"header\": {\"status\": \"verified\"",
                          "\"body\": {\"status\": \"verified\"", "\"name\": \"ZEROS\""})
    EXPECT_NE(result.Output.find(key), std::string::npos) << key;
  EXPECT_NE(result.Output.find("\"file\": \"" + (out / "ZEROS.mzt").string() + "\""), std::string::npos);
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
  const fs::path out = FreshFolder("bad");
  const fs::path recording = out / "tape.wav";
  WriteCanonicalWav(recording, tape.Render(22050), 22050);

  const CommandResult text = RunScan(Quoted(recording));
  EXPECT_EQ(text.Status, 1);
  EXPECT_TRUE(fs::exists(out / "BAD.bad.mzt"));
  EXPECT_FALSE(fs::exists(out / "BAD.mzt"));
  EXPECT_EQ(fs::file_size(out / "BAD.bad.mzt"), 128u + 64u);
  EXPECT_NE(text.Output.find("NOT VERIFIED"), std::string::npos) << text.Output;
  EXPECT_NE(text.Output.find("body:   failed"), std::string::npos) << text.Output;
  EXPECT_NE(text.Output.find("first failure at sample"), std::string::npos) << text.Output;

  const CommandResult json = RunScan(Quoted(recording) + " --json");
  EXPECT_NE(json.Output.find("\"verified\": false"), std::string::npos);
  EXPECT_NE(json.Output.find("\"body\": {\"status\": \"failed\""), std::string::npos) << json.Output;
}

TEST(ScanCommand, ExitStatuses) {
  const fs::path out = FreshFolder("status");
  const fs::path silence = out / "silence.wav";
  WriteCanonicalWav(silence, std::vector<std::uint8_t>(50000, 128), 22050);
  EXPECT_EQ(RunScan(Quoted(silence)).Status, 1);  // nothing found
  EXPECT_EQ(RunScan("").Status, 2);
  EXPECT_EQ(RunScan(Quoted(silence) + " --channel middle").Status, 2);
  EXPECT_EQ(RunScan(Quoted(silence) + " --bogus").Status, 2);
  EXPECT_EQ(RunScan(Quoted(out / "missing.wav")).Status, 2);
  const CommandResult help = RunScan("--help");
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Output.find("Usage: tapirex-cli scan"), std::string::npos);
  // An output folder that cannot exist: a file error, and no image anywhere.
  std::ofstream(out / "file") << "x";
  EXPECT_EQ(RunScan(std::string(Quoted(TAPIREX_FIXTURES_DIR "/hello_u8_22k.wav")) + " -o " +
                    Quoted(out / "file" / "sub"))
                .Status,
            2);
  EXPECT_EQ(RunScan(std::string(Quoted(TAPIREX_FIXTURES_DIR "/hello_s16_44k_stereo.wav")) +
                    " --channel right -o " + Quoted(out))
                .Status,
            0);
  EXPECT_TRUE(fs::exists(out / "HELLO.mzt"));
}

}  // namespace
