#include "contents/sharp_text.h"

#include <array>
#include <cstdio>
#include <optional>

#include "tape/header.h"

namespace tapirex::contents {
namespace {

struct GraphicCharacter {
  std::uint8_t Code;
  char32_t CodePoint;
};

// Graphic characters of the machines' character set with a close Unicode counterpart,
// after the table in Tim Holyoake's mzfview.c (github.com/psychotimmy/MZ-Utilities, MIT
// licence). Codes it shows as one shared symbol (the four hatchings) or as characters from
// Unicode's newest legacy-computing block, which common fonts lack, are left to the
// placeholder so that no two codes look alike. Letters, digits and punctuation come from
// tape::ReadableCharacter, the one table of those.
// clang-format off
constexpr GraphicCharacter kGraphics[] = {
    {0x5E, U'\u2191'}, {0x5F, U'\u2190'}, {0x70, U'\u2593'}, {0x7B, U'\u00B0'},
    {0x81, U'\u253C'}, {0xA8, U'\u00D6'}, {0xAD, U'\u00FC'}, {0xAE, U'\u00DF'},
    {0xB2, U'\u00DC'}, {0xB9, U'\u00C4'}, {0xBA, U'\u00F6'}, {0xBB, U'\u00E4'},
    {0xBE, U'\u00A5'}, {0xC1, U'\u2590'}, {0xC2, U'\u2584'}, {0xC3, U'\u2594'},
    {0xC4, U'\u2581'}, {0xC5, U'\u258F'}, {0xC6, U'\u2192'}, {0xC7, U'\u2595'},
    {0xC8, U'\u2588'}, {0xC9, U'\u25E4'}, {0xCB, U'\u251C'}, {0xCC, U'\u25D8'},
    {0xCD, U'\u2514'}, {0xCE, U'\u2510'}, {0xD0, U'\u250C'}, {0xD1, U'\u2534'},
    {0xD2, U'\u252C'}, {0xD3, U'\u2524'}, {0xD5, U'\u258C'}, {0xDD, U'\u2518'},
    {0xDE, U'\u259E'}, {0xDF, U'\u259A'}, {0xE1, U'\u2660'}, {0xE9, U'\u25E3'},
    {0xEE, U'\u2572'}, {0xEF, U'\u2571'}, {0xF1, U'\u25CF'}, {0xF3, U'\u2665'},
    {0xF5, U'\u25E2'}, {0xF6, U'\u2573'}, {0xF7, U'\u25CB'}, {0xF8, U'\u2663'},
    {0xFA, U'\u2666'}, {0xFB, U'\u00A3'}, {0xFC, U'\u2193'}, {0xFE, U'\u25E5'},
    {0xFF, U'\u03C0'},
};
// clang-format on

// The cursor controls a program prints from its strings (same source).
constexpr std::array<const char*, 6> kControlNames = {"DOWN", "UP", "RIGHT", "LEFT", "HOME", "CLR"};
constexpr std::uint8_t kFirstControl = 0x11;

char32_t GraphicCodePoint(std::uint8_t code) {
  for (const GraphicCharacter& g : kGraphics)
    if (g.Code == code) return g.CodePoint;
  return 0;
}

std::string Bracketed(const char* inside) {
  std::string text;
  AppendUtf8(text, U'\u27E8');
  text += inside;
  AppendUtf8(text, U'\u27E9');
  return text;
}

}  // namespace

void AppendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Placeholder(std::uint8_t code) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", code);
  return Bracketed(digits);
}

namespace {

// The character's text when it has one: from the letters' table or the graphics'.
std::optional<std::string> Character(std::uint8_t code) {
  const char readable = tape::ReadableCharacter(code);
  if (readable != '.' || code == '.') return std::string(1, readable);
  if (const char32_t c = GraphicCodePoint(code)) {
    std::string text;
    AppendUtf8(text, c);
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::string SharpCharacter(std::uint8_t code) {
  if (std::optional<std::string> text = Character(code)) return *text;
  if (code >= kFirstControl && code < kFirstControl + kControlNames.size())
    return Bracketed(kControlNames[code - kFirstControl]);
  return Placeholder(code);
}

std::string SharpText(std::span<const std::uint8_t> codes) {
  std::string text;
  for (const std::uint8_t code : codes) text += SharpCharacter(code);
  return text;
}

std::string DumpCharacter(std::uint8_t code) { return Character(code).value_or("."); }

}  // namespace tapirex::contents
