#include "report/json_text.h"

#include <cstdio>

namespace tapirex::report {
namespace {

bool IsUtf8(const std::string& text) {
  try {
    (void)Json(text).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

}  // namespace

std::string SpacedJson(const Json& value) {
  std::string text;
  if (value.is_object()) {
    text = "{";
    for (auto item = value.begin(); item != value.end(); ++item) {
      if (item != value.begin()) text += ", ";
      text += SpacedJson(Json(item.key())) + ": " + SpacedJson(item.value());
    }
    return text + "}";
  }
  if (value.is_array()) {
    text = "[";
    for (std::size_t i = 0; i < value.size(); ++i) text += (i ? ", " : "") + SpacedJson(value[i]);
    return text + "]";
  }
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void PutPath(Json& object, const std::string& key, const std::string& path) {
  object[key] = path;
  if (IsUtf8(path)) return;
  std::string hex;
  for (const char c : path) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    hex += digits;
  }
  object[key + "_bytes"] = hex;
}

}  // namespace tapirex::report
