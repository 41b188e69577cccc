#include "console_report.h"

#include <cstdio>

#include "advice.h"

namespace tapirex::cli {

void ConsoleReport::BeginRun() {
  Messages.clear();
  Beeps = 0;
  ErrorWave.reset();
  Files.clear();
  WriteFailed = false;
  Checksum.reset();
}

void ConsoleReport::ShowFailure(const std::string& text) {
  // The window would show this in a message box too.
  Messages.push_back(text);
  WriteFailed = true;
  std::fprintf(stderr, "tapirex-cli: %s%s\n", text.c_str(), AdviceFor(text).c_str());
}

}  // namespace tapirex::cli
