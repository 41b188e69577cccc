#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tapirex::cli {

// Minimal JSON text building: the command-line program's output is small and flat.
std::string JsonString(std::string_view text);
std::string JsonOptional(const std::optional<std::string>& text);  // null when unset

}  // namespace tapirex::cli
