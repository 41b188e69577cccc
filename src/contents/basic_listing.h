#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "contents/basic_tokens.h"
#include "contents/view_line.h"

namespace tapirex::contents {

// The listing of a stored BASIC program, one view line per program line ("10 PRINT "HI"")
// with the bytes of that line: its length, its number, its body and its end mark. Where the
// body runs out before the end mark or a line's length does not fit in what is left, a last
// note "[listing ends early at offset N]" covers the rest; bytes after the end mark are
// noted too, so every byte of the body belongs to some line. Where a line's length is
// damaged (0, too short, past the body) and two lines in order follow further on, the
// bytes between are noted ("[bytes at offsets N to M do not read as lines]") and the
// listing goes on.
ViewLines BasicListing(std::span<const std::uint8_t> body, Basic basic);

// The BASIC a program of this attribute and body was most likely saved from: 1Z-013B for
// the MZ-700's attribute 0x05, SP-5025 or SA-5510 for 0x02 as its lines' first keywords
// suggest; nullopt for an attribute no BASIC program has.
std::optional<Basic> ChooseBasic(std::uint8_t attribute, std::span<const std::uint8_t> body);

// The number a 1Z-013B program stores after 0x15 (exponent biased by 0x80, then four bytes
// of mantissa, most significant first, whose top bit is the sign in place of the leading 1),
// written with the fewest digits that give back the same five bytes: "3.14159265", "0.5",
// "1E+12".
std::string StoredNumberText(std::span<const std::uint8_t, 5> bytes);

}  // namespace tapirex::contents
