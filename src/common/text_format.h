#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tapirex::common {

// Upper-case hexadecimal digits without prefix or leading zeros: 0 -> "0", 799 -> "31F".
// A negative value shows its 32-bit two's complement, as a 32-bit hex conversion would.
std::string HexText(std::int32_t value);

// Two-digit form of a byte: 10 -> "0A", 255 -> "FF".
std::string HexByte(std::uint8_t value);

// `value` with exactly `decimals` decimals, the nearest such value (an exact tie goes to
// the even digit), with `decimalSeparator` in place of the point: FormatFixed(1.5, 2, ',')
// gives "1,50".
std::string FormatFixed(double value, int decimals, char decimalSeparator);

// Reads the number at the start of `text`, as a numeric conversion of a caption would:
// optional spaces, an optional sign, digits with at most one `decimalSeparator` (a '.'
// is accepted too) and nothing required after it. Returns nothing when no digit is found.
std::optional<double> LeadingNumber(std::string_view text, char decimalSeparator);

// A size as a person would write a limit: "4 GB", "100 MB", "16 KB", "1000 bytes"
// (binary multiples, used only where they divide the size exactly).
std::string ByteSizeText(std::uint64_t bytes);

// `text` safe to print on a terminal: control characters as C escapes ("\\n", "\\t",
// "\\x1B"), so that a file name cannot end a line or send an escape sequence.
std::string PrintableText(std::string_view text);

}  // namespace tapirex::common
