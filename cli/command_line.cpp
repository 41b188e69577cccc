#include "command_line.h"

#include <cstdio>

#include "commands.h"

namespace tapirex::cli {
namespace {

const CLI::Option* OptionNamed(const CLI::App& app, const std::string& name) {
  return name.size() > 1 && name[0] == '-' ? app.get_option_no_throw(name) : nullptr;
}

bool TakesValue(const CLI::Option& option) { return option.get_expected_min() > 0; }

// What is wrong with the arguments, said plainly, for the mistakes people make: an option
// that does not exist, one whose value is missing, a value given to a switch.
std::optional<std::string> ObviousProblem(const CLI::App& app, const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const CLI::Option* option = OptionNamed(app, name);
    if (!option && arg[1] != '-' && equals == std::string::npos) {
      // Switches run together, as in -qv.
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const CLI::Option* letter = OptionNamed(app, std::string{'-', arg[k]});
        if (!letter)
          return "there is no option '-" + std::string{arg[k]} + "'" + (k > 1 ? " (in " + arg + ")" : "");
        if (TakesValue(*letter)) break;  // the rest of the word is its value
      }
      continue;
    }
    if (!option) return "there is no option '" + name + "'";
    if (!TakesValue(*option)) {
      if (equals != std::string::npos) return name + " takes no value";
      continue;
    }
    if (equals != std::string::npos) continue;
    if (i + 1 == args.size() || OptionNamed(app, args[i + 1].substr(0, args[i + 1].find('='))))
      return name + " needs a value";
    ++i;  // the value, which may begin with '-'
  }
  return std::nullopt;
}

// CLI11's own messages, for what ObviousProblem lets through, in this program's words.
std::string Reworded(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
    const std::size_t at = what.find(" excludes ");
    if (at != std::string::npos)
      return what.substr(0, at) + " and " + what.substr(at + 10) + " cannot go together";
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    const std::size_t at = what.find(": ");
    return "unexpected argument" +
           (at == std::string::npos ? std::string() : " '" + what.substr(at + 2) + "'");
  }
  return "the command line cannot be read (" + what + ")";
}

}  // namespace

std::optional<int> ParseCommandLine(CLI::App& app, const std::vector<std::string>& args,
                                    const std::string& command, const char* usage) {
  // Help wins over whatever else is on the line.
  if (AsksForHelp(args)) {
    std::fputs(usage, stdout);
    return kExitOk;
  }
  app.set_help_flag();
  if (const std::optional<std::string> problem = ObviousProblem(app, args))
    return UsageError(command, *problem);
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(std::move(reversed));
  } catch (const CLI::ParseError& error) {
    return UsageError(command, Reworded(error));
  }
  return std::nullopt;
}

int UsageError(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "tapirex-cli %s: %s\nTry 'tapirex-cli %s --help' for more information.\n",
               command.c_str(), message.c_str(), command.c_str());
  return kExitUsage;
}

}  // namespace tapirex::cli
