#pragma once

#include <QColor>
#include <cstdint>

namespace tapirex::platform {

// Colours are written as 0xBBGGRR: 0x0000FF is red, 0xFF0000 blue, 0 black.
inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kRed = 0x0000FF;
inline constexpr std::uint32_t kBlue = 0xFF0000;

inline QColor FromBgr(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

}  // namespace tapirex::platform
