#include "common/text_format.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tapirex::common {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// By hand rather than through printf: the decoder formats one of these for every byte.
std::string HexText(std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  char buffer[8];
  char* end = buffer + sizeof buffer;
  char* first = end;
  do {
    *--first = kHexDigits[bits & 0xF];
    bits >>= 4;
  } while (bits != 0);
  return std::string(first, end);
}

std::string HexByte(std::uint8_t value) { return {kHexDigits[value >> 4], kHexDigits[value & 0xF]}; }

std::string FormatFixed(double value, int decimals, char decimalSeparator) {
  // printf rounds the exact binary value to nearest, ties to even.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (decimalSeparator != '.') {
    if (auto point = text.find('.'); point != std::string::npos) text[point] = decimalSeparator;
  }
  return text;
}

std::optional<double> LeadingNumber(std::string_view text, char decimalSeparator) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string digits;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) digits += text[i++];
  bool sawDigit = false;
  bool sawPoint = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      sawDigit = true;
    } else if (!sawPoint && (c == decimalSeparator || c == '.')) {
      digits += '.';
      sawPoint = true;
    } else {
      break;
    }
  }
  if (!sawDigit) return std::nullopt;
  // from_chars ignores the process locale, which a toolkit may have changed.
  const char* first = digits.data();
  if (*first == '+') ++first;
  double value = 0;
#ifdef __EMSCRIPTEN__
  // The browser build's C++ library has no floating-point from_chars; nothing changes the
  // locale there, so strtod reads the same digits the same way.
  value = std::strtod(first, nullptr);
#else
  std::from_chars(first, digits.data() + digits.size(), value);
#endif
  return value;
}

std::string ByteSizeText(std::uint64_t bytes) {
  for (const auto& [shift, unit] : {std::pair{30, " GB"}, std::pair{20, " MB"}, std::pair{10, " KB"}}) {
    if (bytes >= std::uint64_t{1} << shift && bytes % (std::uint64_t{1} << shift) == 0)
      return std::to_string(bytes >> shift) + unit;
  }
  return std::to_string(bytes) + " bytes";
}

std::string PrintableText(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code != 0x7F) {
      printable += c;
      continue;
    }
    switch (c) {
      case '\n': printable += "\\n"; break;
      case '\r': printable += "\\r"; break;
      case '\t': printable += "\\t"; break;
      default: printable += "\\x"; printable += HexByte(code);
    }
  }
  return printable;
}

}  // namespace tapirex::common
