#include "contents/basic_tokens.h"

#include <array>
#include <span>

namespace tapirex::contents {
namespace {

struct Keyword {
  std::uint16_t Code;
  std::string_view Text;
};

// SP-5025 (MZ-80K). Codes from David Lodge's mz80kdetokenise.c
// (github.com/tautology0/detokenisers, MIT licence), agreeing code for code with the table in
// Tim Holyoake's mzfview.c (github.com/psychotimmy/MZ-Utilities, MIT licence), except that
// the latter names 0xCA "SPC(" where the former has "SP("; SPC( is taken.
// clang-format off
constexpr Keyword kSp5025[] = {
    {0x80, "REM"}, {0x81, "DATA"}, {0x82, "LIST"}, {0x83, "RUN"}, {0x84, "NEW"},
    {0x85, "PRINT"}, {0x86, "LET"}, {0x87, "FOR"}, {0x88, "IF"}, {0x89, "GOTO"},
    {0x8A, "READ"}, {0x8B, "GOSUB"}, {0x8C, "RETURN"}, {0x8D, "NEXT"}, {0x8E, "STOP"},
    {0x8F, "END"}, {0x90, "ON"}, {0x91, "LOAD"}, {0x92, "SAVE"}, {0x93, "VERIFY"},
    {0x94, "POKE"}, {0x95, "DIM"}, {0x96, "DEF FN"}, {0x97, "INPUT"}, {0x98, "RESTORE"},
    {0x99, "CLR"}, {0x9A, "MUSIC"}, {0x9B, "TEMPO"}, {0x9C, "USR("}, {0x9D, "WOPEN"},
    {0x9E, "ROPEN"}, {0x9F, "CLOSE"}, {0xA0, "BYE"}, {0xA1, "LIMIT"}, {0xA2, "CONT"},
    {0xA3, "SET"}, {0xA4, "RESET"}, {0xA5, "GET"}, {0xA6, "INP#"}, {0xA7, "OUT#"},
    {0xAD, "THEN"}, {0xAE, "TO"}, {0xAF, "STEP"}, {0xB0, "><"}, {0xB1, "<>"},
    {0xB2, "=<"}, {0xB3, "<="}, {0xB4, "=>"}, {0xB5, ">="}, {0xB6, "="},
    {0xB7, ">"}, {0xB8, "<"}, {0xB9, "AND"}, {0xBA, "OR"}, {0xBB, "NOT"},
    {0xBC, "+"}, {0xBD, "-"}, {0xBE, "*"}, {0xBF, "/"}, {0xC0, "LEFT$("},
    {0xC1, "RIGHT$("}, {0xC2, "MID$("}, {0xC3, "LEN("}, {0xC4, "CHR$("}, {0xC5, "STR$("},
    {0xC6, "ASC("}, {0xC7, "VAL("}, {0xC8, "PEEK("}, {0xC9, "TAB("}, {0xCA, "SPC("},
    {0xCB, "SIZE"}, {0xCF, "^"}, {0xD0, "RND("}, {0xD1, "SIN("}, {0xD2, "COS("},
    {0xD3, "TAN("}, {0xD4, "ATN("}, {0xD5, "EXP("}, {0xD6, "INT("}, {0xD7, "LOG("},
    {0xD8, "LN("}, {0xD9, "ABS("}, {0xDA, "SGN("}, {0xDB, "SQR("},
};

// SA-5510 (MZ-80A). Codes from David Lodge's mz80adetokenise.c (same repository and
// licence): statements follow a 0x80 byte, operators and functions stand alone. That file's
// second table lacks a comma between "SIN(" and "COS(", which C joins into one entry and
// which moves every later function down by one; the codes here are the ones its layout and
// comments give (SIN( 0xC1, COS( 0xC2, ...).
constexpr Keyword kSa5510[] = {
    {0x8080, "REM"}, {0x8081, "DATA"}, {0x8084, "READ"}, {0x8085, "LIST"}, {0x8086, "RUN"},
    {0x8087, "NEW"}, {0x8088, "PRINT"}, {0x8089, "LET"}, {0x808A, "FOR"}, {0x808B, "IF"},
    {0x808C, "THEN"}, {0x808D, "GOTO"}, {0x808E, "GOSUB"}, {0x808F, "RETURN"}, {0x8090, "NEXT"},
    {0x8091, "STOP"}, {0x8092, "END"}, {0x8094, "ON"}, {0x8095, "LOAD"}, {0x8096, "SAVE"},
    {0x8097, "VERIFY"}, {0x8098, "POKE"}, {0x8099, "DIM"}, {0x809A, "DEF FN"}, {0x809B, "INPUT"},
    {0x809C, "RESTORE"}, {0x809D, "CLR"}, {0x809E, "MUSIC"}, {0x809F, "TEMPO"}, {0x80A0, "USR("},
    {0x80A1, "WOPEN"}, {0x80A2, "ROPEN"}, {0x80A3, "CLOSE"}, {0x80A4, "MON"}, {0x80A5, "LIMIT"},
    {0x80A6, "CONT"}, {0x80A7, "GET"}, {0x80A8, "INP#"}, {0x80A9, "OUT#"}, {0x80AA, "CURSOR"},
    {0x80AB, "SET"}, {0x80AC, "RESET"}, {0x80B3, "AUTO"}, {0x80B6, "COPY/P"}, {0x80B7, "PAGE/P"},
    {0x83, "><"}, {0x84, "<>"}, {0x85, "=<"}, {0x86, "<="}, {0x87, "=>"},
    {0x88, ">="}, {0x8A, ">"}, {0x8B, "<"}, {0x9E, "TO"}, {0x9F, "STEP"},
    {0xA0, "LEFT$("}, {0xA1, "RIGHT$("}, {0xA2, "MID$("}, {0xA3, "LEN("}, {0xA4, "CHR$("},
    {0xA5, "STR$("}, {0xA6, "ASC("}, {0xA7, "VAL("}, {0xA8, "PEEK("}, {0xA9, "TAB("},
    {0xAA, "SPACE$("}, {0xAB, "SIZE"}, {0xAF, "STRING$("}, {0xB1, "CHARACTER$("}, {0xB2, "CRS"},
    {0xB3, "CRS"}, {0xC0, "RND("}, {0xC1, "SIN("}, {0xC2, "COS("}, {0xC3, "TAN("},
    {0xC4, "ATN("}, {0xC5, "EXP("}, {0xC6, "INT("}, {0xC7, "LOG("}, {0xC8, "LN("},
    {0xC9, "ABS("}, {0xCA, "SGN("}, {0xCB, "SQR("},
};

// 1Z-013B (MZ-700). Codes from David Lodge's mzdetokenise.c (same repository and licence)
// and Tim Holyoake's mzfview.c, which agree where both give a code; CHR$ (0xFFA0) and
// STRING$ (0xFFC3) are from the latter alone. Spellings follow the token list of the MZ-700
// Disk BASIC 2Z009 at sharpmz.org (mz-700/2z009ovv.htm), which shares these codes: RENUM
// (not "RENUMBER"), INP@ and OUT@. The constant π is stored as 0xE4, which no table names:
// Tim Holyoake's Sunrise v2.mzf (github.com/psychotimmy/Sharp-MZ-700, MIT licence) writes
// "P1=", 0xE4, ": P2=", 0xE4, "*2: DR=", 0xE4, "/180" where its listing for other BASICs
// sets P1=3.14159265, P2=2*P1, DR=P1/180.
constexpr Keyword kMz1z013b[] = {
    {0x80, "GOTO"}, {0x81, "GOSUB"}, {0x83, "RUN"}, {0x84, "RETURN"}, {0x85, "RESTORE"},
    {0x86, "RESUME"}, {0x87, "LIST"}, {0x89, "DELETE"}, {0x8A, "RENUM"}, {0x8B, "AUTO"},
    {0x8D, "FOR"}, {0x8E, "NEXT"}, {0x8F, "PRINT"}, {0x91, "INPUT"}, {0x93, "IF"},
    {0x94, "DATA"}, {0x95, "READ"}, {0x96, "DIM"}, {0x97, "REM"}, {0x98, "END"},
    {0x99, "STOP"}, {0x9A, "CONT"}, {0x9B, "CLS"}, {0x9D, "ON"}, {0x9E, "LET"},
    {0x9F, "NEW"}, {0xA0, "POKE"}, {0xA1, "OFF"}, {0xA2, "MODE"}, {0xA3, "SKIP"},
    {0xA4, "PLOT"}, {0xA5, "LINE"}, {0xA6, "RLINE"}, {0xA7, "MOVE"}, {0xA8, "RMOVE"},
    {0xA9, "TRON"}, {0xAA, "TROFF"}, {0xAB, "INP@"}, {0xAD, "GET"}, {0xAE, "PCOLOR"},
    {0xAF, "PHOME"}, {0xB0, "HSET"}, {0xB1, "GPRINT"}, {0xB2, "KEY"}, {0xB3, "AXIS"},
    {0xB4, "LOAD"}, {0xB5, "SAVE"}, {0xB6, "MERGE"}, {0xB8, "CONSOLE"}, {0xBA, "OUT@"},
    {0xBB, "CIRCLE"}, {0xBC, "TEST"}, {0xBD, "PAGE"}, {0xC0, "ERASE"}, {0xC1, "ERROR"},
    {0xC3, "USR"}, {0xC4, "BYE"}, {0xC7, "DEF"}, {0xCE, "WOPEN"}, {0xCF, "CLOSE"},
    {0xD0, "ROPEN"}, {0xD9, "KILL"}, {0xE0, "TO"}, {0xE1, "STEP"}, {0xE2, "THEN"},
    {0xE3, "USING"}, {0xE4, "\u03C0"}, {0xE6, "TAB"}, {0xE7, "SPC"}, {0xEB, "OR"}, {0xEC, "AND"},
    {0xEE, "><"}, {0xEF, "<>"}, {0xF0, "=<"}, {0xF1, "<="}, {0xF2, "=>"},
    {0xF3, ">="}, {0xF4, "="}, {0xF5, ">"}, {0xF6, "<"}, {0xF7, "+"},
    {0xF8, "-"}, {0xFB, "/"}, {0xFC, "*"}, {0xFD, "^"},
    {0xFE81, "SET"}, {0xFE82, "RESET"}, {0xFE83, "COLOR"}, {0xFEA2, "MUSIC"}, {0xFEA3, "TEMPO"},
    {0xFEA4, "CURSOR"}, {0xFEA5, "VERIFY"}, {0xFEA6, "CLR"}, {0xFEA7, "LIMIT"}, {0xFEAE, "BOOT"},
    {0xFF80, "INT"}, {0xFF81, "ABS"}, {0xFF82, "SIN"}, {0xFF83, "COS"}, {0xFF84, "TAN"},
    {0xFF85, "LN"}, {0xFF86, "EXP"}, {0xFF87, "SQR"}, {0xFF88, "RND"}, {0xFF89, "PEEK"},
    {0xFF8A, "ATN"}, {0xFF8B, "SGN"}, {0xFF8C, "LOG"}, {0xFF8D, "PAI"}, {0xFF8F, "RAD"},
    {0xFF95, "EOF"}, {0xFF9E, "JOY"}, {0xFFA0, "CHR$"}, {0xFFA1, "STR$"}, {0xFFA2, "HEX$"},
    {0xFFAB, "ASC"}, {0xFFAC, "LEN"}, {0xFFAD, "VAL"}, {0xFFB3, "ERN"}, {0xFFB4, "ERL"},
    {0xFFB5, "SIZE"}, {0xFFBA, "LEFT$"}, {0xFFBB, "RIGHT$"}, {0xFFBC, "MID$"}, {0xFFC3, "STRING$"},
    {0xFFC4, "TI$"}, {0xFFC7, "FN"},
};
// clang-format on

struct BasicNames {
  Basic Which;
  std::string_view Name;
  std::string_view Title;
  std::span<const Keyword> Keywords;
};

const std::array<BasicNames, 3> kBasics = {{
    {Basic::Sp5025, "sp5025", "SP-5025 (MZ-80K)", kSp5025},
    {Basic::Sa5510, "sa5510", "SA-5510 (MZ-80A)", kSa5510},
    {Basic::Mz1z013b, "1z013b", "1Z-013B (MZ-700)", kMz1z013b},
}};

const BasicNames& Names(Basic basic) {
  for (const BasicNames& names : kBasics)
    if (names.Which == basic) return names;
  return kBasics[0];
}

int PrefixIndex(int prefix) {
  switch (prefix) {
    case 0x00: return 0;
    case 0x80: return 1;
    case 0xFE: return 2;
    case 0xFF: return 3;
    default: return -1;
  }
}

}  // namespace

std::string_view BasicName(Basic basic) { return Names(basic).Name; }
std::string_view BasicTitle(Basic basic) { return Names(basic).Title; }

std::optional<Basic> ParseBasicName(std::string_view name) {
  for (const BasicNames& names : kBasics)
    if (names.Name == name) return names.Which;
  return std::nullopt;
}

std::optional<std::string_view> KeywordText(Basic basic, std::uint16_t code) {
  // A listing looks up every byte of a body: a table per BASIC and prefix (none, 0x80, 0xFE,
  // 0xFF) indexed by the last byte keeps that to one step.
  using Tables = std::array<std::array<std::array<std::string_view, 256>, 4>, kBasics.size()>;
  static const Tables tables = [] {
    Tables built{};
    for (std::size_t b = 0; b < kBasics.size(); ++b)
      for (const Keyword& keyword : kBasics[b].Keywords)
        if (const int prefix = PrefixIndex(keyword.Code >> 8); prefix >= 0)
          built[b][prefix][keyword.Code & 0xFF] = keyword.Text;
    return built;
  }();
  const int prefix = PrefixIndex(code >> 8);
  if (prefix < 0) return std::nullopt;
  for (std::size_t b = 0; b < kBasics.size(); ++b) {
    if (kBasics[b].Which != basic) continue;
    const std::string_view text = tables[b][prefix][code & 0xFF];
    if (text.empty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

}  // namespace tapirex::contents
