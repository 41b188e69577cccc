#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace tapirex::recovery {

// `name` made into a file-name stem that every common file system takes: no separators
// or characters reserved anywhere, no control characters, no "..", no leading dots, no
// trailing dots or spaces, no reserved device names (also before a dot: "con.txt"), no
// '-' to start with. Empty when nothing usable is left.
std::string SafeFileStem(std::string_view name);

// A recording's file name without its extension, made into a folder name and a stand-in
// for missing program names: control characters (and '/') as %XX, so that nothing escapes
// its folder or a terminal; device names and a leading '-' as SafeFileStem takes them; "",
// "." and ".." as "recording".
std::string SafeRecordingName(std::string_view stem);

// Hands out output file names for one folder, numbering repeats: "GAME.mzt",
// "GAME_2.mzt", ... Uniqueness is of whole names, suffix included, and ignores letter case,
// since many file systems do: a verified "X.bad" and an unverified "X" never share
// "X.bad.mzt". Every name fits kFileNameLimit, its stem shortened where needed.
class OutputNames {
 public:
  explicit OutputNames(std::string baseName) : baseName_(std::move(baseName)) {}

  // The file name for the program numbered `programNumber` (from 1) with header name
  // `name`, ending in `suffix`; falls back to "<BaseName>_<n>" when the name gives nothing
  // usable.
  std::string Next(std::string_view name, int programNumber, std::string_view suffix);

  // Takes `fileName` when no name handed out so far matches it; false when one does.
  bool Claim(const std::string& fileName);

 private:
  std::string baseName_;
  std::set<std::string> taken_;  // lower-cased
};

}  // namespace tapirex::recovery
