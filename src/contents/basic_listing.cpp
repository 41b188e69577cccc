#include "contents/basic_listing.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "contents/sharp_text.h"

namespace tapirex::contents {
namespace {

// A line: its length in bytes (all of them, from this field to the end mark), its number,
// what it says, its end mark. A length of 0 ends the program.
constexpr std::size_t kLinePrefix = 4;
constexpr std::size_t kShortestLine = kLinePrefix + 1;

// Numbers in 1Z-013B lines: a line number (GOTO 100), a hexadecimal constant ($D000), any
// other constant in the five-byte form.
constexpr std::uint8_t kLineNumber = 0x0B;
constexpr std::uint8_t kLineNumberAlso = 0x0C;
constexpr std::uint8_t kHexNumber = 0x11;
constexpr std::uint8_t kFloatNumber = 0x15;
constexpr std::size_t kFloatBytes = 5;

constexpr std::uint8_t kQuote = 0x22;
constexpr std::uint8_t kColon = 0x3A;

// Bytes after a 1Z-013B number prefix, or 0 for any other code.
std::size_t OperandLength(std::uint8_t code) {
  switch (code) {
    case kLineNumber:
    case kLineNumberAlso:
    case kHexNumber: return 2;
    case kFloatNumber: return kFloatBytes;
    default: return 0;
  }
}

std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint8_t EndMark(Basic basic) { return basic == Basic::Mz1z013b ? 0x00 : 0x0D; }

// What a keyword makes of the bytes after it: REM keeps the rest of the line as it is, DATA
// up to the next colon outside quotes.
enum class Literal { None, ToEnd, ToColon };

Literal LiteralAfter(Basic basic, std::uint16_t code) {
  switch (basic) {
    case Basic::Sp5025:
      return code == 0x80 ? Literal::ToEnd : code == 0x81 ? Literal::ToColon : Literal::None;
    case Basic::Sa5510:
      return code == 0x8080 ? Literal::ToEnd : code == 0x8081 ? Literal::ToColon : Literal::None;
    case Basic::Mz1z013b:
      return code == 0x97 ? Literal::ToEnd : code == 0x94 ? Literal::ToColon : Literal::None;
  }
  return Literal::None;
}

bool IsPrefix(Basic basic, std::uint8_t code) {
  if (basic == Basic::Sa5510) return code == 0x80;
  if (basic == Basic::Mz1z013b) return code == 0xFE || code == 0xFF;
  return false;
}

// The text of what a line says (the bytes between its number and its end mark).
std::string LineText(std::span<const std::uint8_t> bytes, Basic basic) {
  std::string text;
  bool inString = false;
  Literal literal = Literal::None;
  std::size_t i = 0;
  const auto left = [&] { return bytes.size() - i; };
  while (i < bytes.size()) {
    const std::uint8_t c = bytes[i];
    if (inString || literal == Literal::ToEnd) {
      if (c == kQuote) inString = false;
      text += c == kQuote ? "\"" : SharpCharacter(c);
      ++i;
      continue;
    }
    if (c == kQuote) {
      inString = true;
      text += '"';
      ++i;
      continue;
    }
    if (literal == Literal::ToColon) {
      if (c == kColon) literal = Literal::None;
      text += SharpCharacter(c);
      ++i;
      continue;
    }
    if (basic == Basic::Mz1z013b) {
      const std::size_t operand = OperandLength(c);
      if (operand > 0 && left() < 1 + operand) {
        // The line ends inside the number: what is left are its bytes.
        for (; i < bytes.size(); ++i) text += Placeholder(bytes[i]);
        break;
      }
      if (c == kLineNumber || c == kLineNumberAlso) {
        text += std::to_string(Word(bytes, i + 1));
        i += 3;
        continue;
      }
      if (c == kHexNumber) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "$%X", static_cast<unsigned>(Word(bytes, i + 1)));
        text += digits;
        i += 3;
        continue;
      }
      if (c == kFloatNumber) {
        text += StoredNumberText(bytes.subspan(i + 1).first<kFloatBytes>());
        i += 1 + kFloatBytes;
        continue;
      }
    }
    if (c >= 0x80) {
      const bool pair = IsPrefix(basic, c) && left() >= 2;
      const std::uint16_t code = pair ? static_cast<std::uint16_t>(c << 8 | bytes[i + 1]) : c;
      if (const std::optional<std::string_view> keyword = KeywordText(basic, code)) {
        text += *keyword;
        literal = LiteralAfter(basic, code);
      } else {
        text += Placeholder(c);
        if (pair) text += Placeholder(bytes[i + 1]);
      }
      i += pair ? 2 : 1;
      continue;
    }
    text += SharpCharacter(c);
    ++i;
  }
  return text;
}

std::string EndsEarly(std::size_t offset) {
  return "[listing ends early at offset " + std::to_string(offset) + "]";
}

// The five bytes `value` is stored as, the same way the BASIC rounds a mantissa.
std::array<std::uint8_t, 5> StoredBytes(double value) {
  std::array<std::uint8_t, 5> bytes{};
  if (value == 0) return bytes;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  auto mantissa = static_cast<std::uint64_t>(std::llround(std::ldexp(fraction, 32)));
  if (mantissa >> 32) {
    mantissa >>= 1;
    ++exponent;
  }
  if (exponent + 0x80 < 1 || exponent + 0x80 > 0xFF) return bytes;
  bytes[0] = static_cast<std::uint8_t>(exponent + 0x80);
  for (int b = 0; b < 4; ++b) bytes[1 + b] = static_cast<std::uint8_t>(mantissa >> (24 - 8 * b));
  bytes[1] = static_cast<std::uint8_t>((bytes[1] & 0x7F) | (value < 0 ? 0x80 : 0));
  return bytes;
}

// `value` with `digits` significant digits, as a listing writes it: plain where that is
// short, with an exponent ("1E+12", "2.5E-07") where it is not.
std::string Written(double value, int digits) {
  char scientific[40];
  std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);
  std::string text = scientific;
  const std::size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string mantissa = text.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  if (exponent >= -4 && exponent < 9) {
    char plain[64];
    std::snprintf(plain, sizeof plain, "%.*f", std::max(0, digits - 1 - exponent), value);
    text = plain;
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
    return text;
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return mantissa + suffix;
}

// A line could start at `at`: its length fits and reaches an end mark, and its number comes
// after `after`.
bool PlausibleLine(std::span<const std::uint8_t> body, Basic basic, std::size_t at,
                   std::optional<std::uint16_t> after) {
  if (body.size() - at < kShortestLine) return false;
  const std::size_t length = Word(body, at);
  if (length < kShortestLine || length > body.size() - at || body[at + length - 1] != EndMark(basic))
    return false;
  return !after || Word(body, at + 2) > *after;
}

// The first offset from `from` where two lines in order start, or a line and the
// program's end mark.
std::optional<std::size_t> NextChain(std::span<const std::uint8_t> body, Basic basic, std::size_t from,
                                     std::optional<std::uint16_t> after) {
  for (std::size_t at = from; at + kShortestLine <= body.size(); ++at) {
    if (!PlausibleLine(body, basic, at, after)) continue;
    const std::size_t next = at + Word(body, at);
    const bool ends = body.size() - next >= 2 && Word(body, next) == 0;
    if (ends || PlausibleLine(body, basic, next, Word(body, at + 2))) return at;
  }
  return std::nullopt;
}

}  // namespace

std::string StoredNumberText(std::span<const std::uint8_t, 5> bytes) {
  if (bytes[0] == 0) return "0";
  std::uint32_t mantissa = 0x80000000u | (static_cast<std::uint32_t>(bytes[1] & 0x7F) << 24) |
                           static_cast<std::uint32_t>(bytes[2]) << 16 |
                           static_cast<std::uint32_t>(bytes[3]) << 8 | bytes[4];
  double value = std::ldexp(static_cast<double>(mantissa), bytes[0] - 0x80 - 32);
  if (bytes[1] & 0x80) value = -value;
  const std::array<std::uint8_t, 5> wanted = {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]};
  for (int digits = 1; digits < 12; ++digits) {
    const std::string text = Written(value, digits);
    if (StoredBytes(std::strtod(text.c_str(), nullptr)) == wanted) return text;
  }
  return Written(value, 12);
}

ViewLines BasicListing(std::span<const std::uint8_t> body, Basic basic) {
  ViewLines lines;
  std::size_t at = 0;
  std::optional<std::uint16_t> lastNumber;
  // A damaged length ends the chain of lines early; where two lines that hold together
  // follow further on, the listing goes on from there, the bytes between noted.
  const auto resumeAfter = [&](std::size_t broken) -> std::optional<std::size_t> {
    const std::optional<std::size_t> next = NextChain(body, basic, broken + 1, lastNumber);
    if (!next) return std::nullopt;
    lines.push_back({broken, *next - broken,
                     "[bytes at offsets " + std::to_string(broken) + " to " + std::to_string(*next - 1) +
                         " do not read as lines]"});
    return next;
  };
  while (true) {
    if (body.size() - at < 2) {
      lines.push_back({at, body.size() - at, EndsEarly(at)});
      break;
    }
    const std::size_t length = Word(body, at);
    if (length == 0) {
      if (at + 2 >= body.size()) break;
      if (const std::optional<std::size_t> next = resumeAfter(at)) {
        at = *next;
        continue;
      }
      lines.push_back({at, body.size() - at,
                       "[" + std::to_string(body.size() - at - 2) +
                           " bytes after the program's end at offset " + std::to_string(at) + "]"});
      break;
    }
    if (length < kShortestLine || length > body.size() - at) {
      if (const std::optional<std::size_t> next = resumeAfter(at)) {
        at = *next;
        continue;
      }
      lines.push_back({at, body.size() - at, EndsEarly(at)});
      break;
    }
    std::span<const std::uint8_t> said = body.subspan(at + kLinePrefix, length - kLinePrefix);
    if (said.back() == EndMark(basic)) said = said.first(said.size() - 1);
    lastNumber = Word(body, at + 2);
    lines.push_back({at, length, std::to_string(*lastNumber) + " " + LineText(said, basic)});
    at += length;
  }
  return lines;
}

std::optional<Basic> ChooseBasic(std::uint8_t attribute, std::span<const std::uint8_t> body) {
  if (attribute == 0x05) return Basic::Mz1z013b;
  if (attribute != 0x02) return std::nullopt;
  // Walk the lines as both MZ-80 BASICs lay them out; a statement after the line number
  // that is 0x80 with a keyword byte after it is SA-5510's, any other keyword SP-5025's. A
  // program whose lines end with 0x00 was saved by 1Z-013B after all.
  int sa5510 = 0, sp5025 = 0, endsWithZero = 0, endsWithReturn = 0;
  for (std::size_t at = 0; body.size() - at >= 2;) {
    const std::size_t length = Word(body, at);
    if (length < kShortestLine || length > body.size() - at) break;
    std::size_t first = at + kLinePrefix;
    while (first < at + length - 1 && body[first] == ' ') ++first;
    if (body[first] == 0x80 && first + 1 < at + length && body[first + 1] >= 0x80)
      ++sa5510;
    else if (body[first] >= 0x80)
      ++sp5025;
    ++(body[at + length - 1] == 0x00 ? endsWithZero : endsWithReturn);
    at += length;
  }
  if (endsWithZero > endsWithReturn) return Basic::Mz1z013b;
  return sa5510 > sp5025 ? Basic::Sa5510 : Basic::Sp5025;
}

}  // namespace tapirex::contents
