// The README's examples of the JSON reports against what the commands print: the same keys
// in the same order, with values of the same types, so that the documentation cannot drift.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_bytes.h"
#include "common/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using tapirex::testing::TemporaryFolder;

const fs::path kFixtures = TAPIREX_FIXTURES_DIR;

// The ```json blocks of the README, in order.
std::vector<Json> ReadmeExamples() {
  std::ifstream readme(TAPIREX_README);
  std::vector<Json> examples;
  std::string line, block;
  bool inside = false;
  while (std::getline(readme, line)) {
    if (!inside && line == "```json") {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      inside = false;
      examples.push_back(Json::parse(block));
    } else if (inside) {
      block += line + "\n";
    }
  }
  return examples;
}

// The example whose shape `matches` picks out; a README without it fails the test.
Json ExampleWhere(bool (*matches)(const Json&)) {
  for (const Json& example : ReadmeExamples())
    if (matches(example)) return example;
  ADD_FAILURE() << "the README has no such example";
  return Json();
}

std::string Output(const fs::path& folder, const std::string& arguments) {
  const std::string command =
      "cd '" + folder.string() + "' && " + std::string(TAPIREX_CLI) + " " + arguments + " 2>/dev/null";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 4096> buffer;
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    output.append(buffer.data(), n);
  pclose(pipe);
  return output;
}

// Why `real` differs in shape from `example`, or nothing. A null on either side stands
// for a value that may be null; an empty array shows nothing of its elements.
void CompareShape(const Json& example, const Json& real, const std::string& where,
                  std::vector<std::string>& out) {
  if (example.is_null() || real.is_null()) return;
  const bool bothNumbers = example.is_number() && real.is_number();
  if (example.type() != real.type() && !bothNumbers) {
    out.push_back(where + ": " + example.type_name() + " in the README, " + real.type_name() + " printed");
    return;
  }
  if (bothNumbers && example.is_number_float() != real.is_number_float() && !real.is_number_float())
    out.push_back(where + ": a fraction in the README, a whole number printed");
  if (example.is_object()) {
    std::vector<std::string> exampleKeys, realKeys;
    for (const auto& item : example.items()) exampleKeys.push_back(item.key());
    for (const auto& item : real.items())
      if (!item.key().ends_with("_bytes") || example.contains(item.key())) realKeys.push_back(item.key());
    if (exampleKeys != realKeys) {
      std::string a, b;
      for (const std::string& key : exampleKeys) a += " " + key;
      for (const std::string& key : realKeys) b += " " + key;
      out.push_back(where + ": keys in the README:" + a + "; printed:" + b);
      return;
    }
    for (const auto& item : example.items())
      CompareShape(item.value(), real[item.key()], where + "." + item.key(), out);
  } else if (example.is_array() && !example.empty()) {
    for (std::size_t i = 0; i < real.size(); ++i)
      CompareShape(example[std::min(i, example.size() - 1)], real[i], where + "[" + std::to_string(i) + "]",
                   out);
  }
}

void ExpectSameShape(const Json& example, const std::string& printed) {
  Json real;
  ASSERT_NO_THROW(real = Json::parse(printed)) << printed;
  std::vector<std::string> differences;
  CompareShape(example, real, "$", differences);
  for (const std::string& difference : differences) ADD_FAILURE() << difference << "\n" << printed;
}

// A copy of HELLO's recording with short silences all through its body, both copies: the
// body is damaged, so every field of a block has a value.
void WriteDamagedRecording(const fs::path& path) {
  std::vector<std::uint8_t> bytes = tapirex::testing::ReadBytes(kFixtures / "hello_u8_22k.wav");
  for (std::size_t at = 300000; at + 400 <= bytes.size(); at += 20000)
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 400, 0x80);
  tapirex::testing::WriteBytes(path, bytes);
}

TEST(ReadmeJsonSchema, ScanPrintsTheDocumentedLayout) {
  const Json example = ExampleWhere([](const Json& j) { return j.is_object() && j.contains("recordings"); });
  TemporaryFolder folder;
  WriteDamagedRecording(folder.Path() / "damaged.wav");
  fs::copy_file(kFixtures / "two_programs.wav", folder.Path() / "two.wav");
  // A written image, a damaged one, and a recording that cannot be read.
  ExpectSameShape(example, Output(folder.Path(), "scan --json -o out two.wav damaged.wav missing.wav"));
  ExpectSameShape(example, Output(folder.Path(), "scan --json --list two.wav"));
}

TEST(ReadmeJsonSchema, DecodePrintsTheDocumentedLayout) {
  const Json example =
      ExampleWhere([](const Json& j) { return j.is_array() && !j.empty() && j[0].contains("pass"); });
  TemporaryFolder folder;
  fs::copy_file(kFixtures / "hello_u8_22k.wav", folder.Path() / "tape.wav");
  fs::copy_file(kFixtures / "hello_very_noisy.wav", folder.Path() / "noisy.wav");
  // Nothing found, a verified header and body; a body that fails.
  ExpectSameShape(example, Output(folder.Path(),
                                  "decode --json tape.wav info:0:100 info:10000:285000 body:295000:229348"));
  ExpectSameShape(example,
                  Output(folder.Path(), "decode --json noisy.wav info:10000:285000 body:295000:229348"));
}

TEST(ReadmeJsonSchema, InfoPrintsTheDocumentedLayout) {
  const Json example =
      ExampleWhere([](const Json& j) { return j.is_array() && !j.empty() && j[0].contains("size_check"); });
  TemporaryFolder folder;
  std::ofstream(folder.Path() / "short.mzf") << "too short";
  ExpectSameShape(example, Output(folder.Path(), "info --json '" + (kFixtures / "hello.mzf").string() +
                                                     "' short.mzf missing.mzf"));
}

}  // namespace
