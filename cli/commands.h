#pragma once

#include <string>
#include <vector>

namespace tapirex::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailedBlock = 1;
inline constexpr int kExitUsage = 2;

// "-" names standard input wherever a recording may be named.
inline constexpr const char* kStandardInput = "-";
// ... and standard output where an output may be named.
inline constexpr const char* kStandardOutput = "-";

// True when any argument asks for the command's help.
inline bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

// Each command takes the arguments after its name.
int RunDecodeCommand(const std::vector<std::string>& args);
int RunScanCommand(const std::vector<std::string>& args);
int RunEncodeCommand(const std::vector<std::string>& args);
int RunInfoCommand(const std::vector<std::string>& args);

}  // namespace tapirex::cli
