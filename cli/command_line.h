#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tapirex::cli {

// Parses a command's arguments with `app`; -h or --help anywhere prints `usage` instead.
// Returns the exit status when the command is done already: 0 after the help, 2 after a
// usage error, which standard error states in one line. Empty when the command should go
// on.
std::optional<int> ParseCommandLine(CLI::App& app, const std::vector<std::string>& args,
                                    const std::string& command, const char* usage);

// A usage error: what was wrong in one line, then where the options are explained.
int UsageError(const std::string& command, const std::string& message);

}  // namespace tapirex::cli
