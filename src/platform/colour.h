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

inline std::uint32_t ToBgr(const QColor& colour) {
  return static_cast<std::uint32_t>(colour.red()) | static_cast<std::uint32_t>(colour.green()) << 8 |
         static_cast<std::uint32_t>(colour.blue()) << 16;
}

// How much two colours stand apart, from 1 (the same) to 21 (black on white), as the web's
// accessibility guidelines measure it: 4.5 is enough for text, 3 for lines and large text.
double ContrastRatio(const QColor& a, const QColor& b);

inline constexpr double kTextContrast = 4.5;
inline constexpr double kLineContrast = 3;

// `wanted` itself where it stands out by `minimum` against `background`; else the shade of
// it, lighter on a dark background and darker on a light one, nearest to it that does.
QColor Legible(const QColor& wanted, const QColor& background, double minimum);

}  // namespace tapirex::platform
