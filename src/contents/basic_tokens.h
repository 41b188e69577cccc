#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tapirex::contents {

// The Sharp BASICs whose stored programs the listing reads.
enum class Basic {
  Sp5025,   // MZ-80K BASIC SP-5025: one-byte keywords, lines end with 0x0D, numbers as text
  Sa5510,   // MZ-80A BASIC SA-5510: statements as 0x80 and a second byte, lines end with 0x0D
  Mz1z013b  // MZ-700 BASIC 1Z-013B: keywords of one byte or 0xFE/0xFF and a second, lines end
            // with 0x00, numbers stored in binary
};

// The name a user types for it (`--basic sp5025`), and back.
std::string_view BasicName(Basic basic);
std::optional<Basic> ParseBasicName(std::string_view name);
// What the listing's heading calls it: "SP-5025 (MZ-80K)".
std::string_view BasicTitle(Basic basic);

// The keyword a stored code stands for in `basic`, or nullopt. `code` is one byte, or a
// prefix byte times 256 plus the byte after it (0x8080 for SA-5510's REM, 0xFF80 for
// 1Z-013B's INT).
std::optional<std::string_view> KeywordText(Basic basic, std::uint16_t code);

}  // namespace tapirex::contents
