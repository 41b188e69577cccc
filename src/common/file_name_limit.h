#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tapirex::common {

// The longest file name, in bytes, that the common file systems take.
inline constexpr std::size_t kFileNameLimit = 255;

// `stem` cut, between whole UTF-8 characters, so that it and `suffixBytes` more bytes fit
// kFileNameLimit; a stem that fits already is returned as it is.
std::string FitStem(std::string_view stem, std::size_t suffixBytes);

// `pathStem` + `suffix`, with the last part of `pathStem` (after the last '/') shortened
// so that the file name fits kFileNameLimit.
std::string FitPath(std::string_view pathStem, std::string_view suffix);

}  // namespace tapirex::common
