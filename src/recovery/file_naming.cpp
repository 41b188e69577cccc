#include "recovery/file_naming.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "common/file_name_limit.h"
#include "common/text_format.h"

namespace tapirex::recovery {
namespace {

// Reserved on at least one common file system.
constexpr std::string_view kReservedCharacters = "<>:\"/\\|?*";
constexpr std::array<std::string_view, 6> kDeviceNames = {"con", "prn", "aux", "nul", "conin$", "conout$"};

// What a name that could be read as an option, or is no name at all, gets in front.
constexpr char kSafePrefix = '_';

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Windows takes a device name before the first dot, trailing spaces ignored ("con .txt").
bool IsDeviceName(std::string_view stem) {
  std::string lower = Lower(stem.substr(0, stem.find('.')));
  while (!lower.empty() && lower.back() == ' ') lower.pop_back();
  if (std::find(kDeviceNames.begin(), kDeviceNames.end(), lower) != kDeviceNames.end()) return true;
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '0' &&
         lower[3] <= '9';
}

// A device name made harmless before its first dot ("con.txt" -> "con_.txt"), and a name
// that starts as an option does ("-rf") prefixed.
std::string SafeStart(std::string stem) {
  if (stem.empty()) return stem;
  if (IsDeviceName(stem)) stem.insert(std::min(stem.find('.'), stem.size()), 1, kSafePrefix);
  if (stem.front() == '-') stem.insert(stem.begin(), kSafePrefix);
  return stem;
}

}  // namespace

std::string SafeFileStem(std::string_view name) {
  std::string stem;
  for (const char c : name) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code >= 0x7F) continue;
    const bool reserved = kReservedCharacters.find(c) != std::string_view::npos;
    const char safe = reserved ? '_' : c;
    // No ".." anywhere, and no dot to start with.
    if (safe == '.' && (stem.empty() || stem.back() == '.')) continue;
    stem += safe;
  }
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
  const std::size_t firstVisible = stem.find_first_not_of(' ');
  stem.erase(0, firstVisible == std::string::npos ? stem.size() : firstVisible);
  return SafeStart(std::move(stem));
}

std::string SafeRecordingName(std::string_view stem) {
  std::string name;
  for (const char c : stem) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F || c == '/') {
      name += '%';
      name += common::HexByte(code);
    } else {
      name += c;
    }
  }
  if (name.empty() || name == "." || name == "..") return "recording";
  return SafeStart(std::move(name));
}

std::string OutputNames::Next(std::string_view name, int programNumber, std::string_view suffix) {
  std::string stem = SafeFileStem(name);
  // What follows the stem and must survive its shortening: a number, then the suffix.
  std::string number;
  if (stem.empty()) {
    stem = baseName_;
    number = "_" + std::to_string(programNumber);
  }
  const auto nameWith = [&](const std::string& marks) {
    const std::string ending = marks + std::string(suffix);
    return common::FitStem(stem, ending.size()) + ending;
  };
  std::string candidate = nameWith(number);
  for (int repeat = 2; !Claim(candidate); ++repeat)
    candidate = nameWith(number + "_" + std::to_string(repeat));
  return candidate;
}

bool OutputNames::Claim(const std::string& fileName) { return taken_.insert(Lower(fileName)).second; }

}  // namespace tapirex::recovery
