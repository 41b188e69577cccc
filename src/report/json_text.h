#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tapirex::report {

using Json = nlohmann::ordered_json;

// `value` on one line with a space after each ':' and ',' ({"a": 1, "b": [1, 2]}), the
// layout the commands have always printed. Text that is not UTF-8 becomes U+FFFD, so the
// result is always valid JSON.
std::string SpacedJson(const Json& value);

// Sets `object[key]` to `path`; a path that is not UTF-8 also gets its bytes, in hex,
// under "path_bytes", since the replacement characters lose them.
void PutPath(Json& object, const std::string& key, const std::string& path);

}  // namespace tapirex::report
