#pragma once

#include <string>

namespace tapirex::cli {

// What a person can do about a failure whose message the core wrote (" (--force replaces
// it)"), to put after it; empty when the command line offers nothing.
std::string AdviceFor(const std::string& message);

}  // namespace tapirex::cli
