#include "advice.h"

#include "common/atomic_file.h"
#include "intake/standard_input.h"

namespace tapirex::cli {

std::string AdviceFor(const std::string& message) {
  if (message.ends_with(common::kReadOnlyReason) || message.ends_with(common::kOtherContentsReason))
    return " (--force replaces it)";
  if (message.find(intake::kStreamTooLongReason) != std::string::npos) return " (--max-size reads more)";
  return {};
}

}  // namespace tapirex::cli
