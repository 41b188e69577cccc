#include "command_line.h"

#include <cstdio>

#include "commands.h"

namespace tapirex::cli {

std::optional<int> ParseCommandLine(CLI::App& app, const std::vector<std::string>& args,
                                    const std::string& command, const char* usage) {
  // Help wins over whatever else is on the line.
  if (AsksForHelp(args)) {
    std::fputs(usage, stdout);
    return kExitOk;
  }
  app.set_help_flag();
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(std::move(reversed));
  } catch (const CLI::ParseError& error) {
    return UsageError(command, error.what(), usage);
  }
  return std::nullopt;
}

int UsageError(const std::string& command, const std::string& message, const char* usage) {
  std::fprintf(stderr, "tapirex-cli %s: %s\n\n%s", command.c_str(), message.c_str(), usage);
  return kExitUsage;
}

}  // namespace tapirex::cli
