#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "common/temporary_cleanup.h"
#include "standard_streams.h"

namespace {

constexpr const char* kUsage =
    "Usage: tapirex-cli COMMAND ...\n"
    "Turns recordings of Sharp MZ-700 and MZ-2000 cassette tapes into the bytes they carry.\n"
    "\n"
    "Commands:\n"
    "  decode RECORDING.wav [options] RUN...   run the decoder on selected blocks, as the\n"
    "                                          Convert dialog's Info and Body buttons do\n"
    "  scan RECORDING|FOLDER... [options]      find, decode and verify every program on the\n"
    "                                          recordings with no settings at all\n"
    "  encode IMAGE... -o OUT.wav [options]    write tape images as a recording a real\n"
    "                                          machine loads\n"
    "  info IMAGE... [options]                 show a tape image's header and first bytes\n"
    "\n"
    "Run 'tapirex-cli COMMAND --help' for the options of a command, and\n"
    "'tapirex-cli --version' for the version.\n";

int RunCommand(const std::vector<std::string>& args) {
  using namespace tapirex::cli;
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    std::fputs("tapirex-cli " TAPIREX_VERSION "\n", stdout);
    return kExitOk;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "decode") return RunDecodeCommand(rest);
  if (args[0] == "scan") return RunScanCommand(rest);
  if (args[0] == "encode") return RunEncodeCommand(rest);
  if (args[0] == "info") return RunInfoCommand(rest);
  std::fprintf(stderr, "tapirex-cli: there is no command '%s'\nTry 'tapirex-cli --help' for the commands.\n",
               args[0].c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (| head) makes writes fail with EPIPE, which the report's checks
  // turn into a message and exit status 2, rather than a silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  tapirex::cli::GuardStandardStreams();
  tapirex::common::InstallTemporaryCleanup();
  int status = tapirex::cli::kExitUsage;
  try {
    status = RunCommand(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    // Whatever ran out of memory is refused as a file that cannot be read would be.
    std::fputs("tapirex-cli: there is not enough memory for this\n", stderr);
  }
  return tapirex::cli::FinishStandardStreams(status);
}
