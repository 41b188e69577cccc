#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tapirex::contents {

// The text (UTF-8) that shows `code` of the machines' character set: letters, digits and
// punctuation as they are, graphic characters as the nearest Unicode character, cursor
// controls by name ("⟨CLR⟩"), and every other code as a placeholder naming it ("⟨E4⟩").
// Never empty, so no code is dropped.
std::string SharpCharacter(std::uint8_t code);

// The same for a run of codes.
std::string SharpText(std::span<const std::uint8_t> codes);

// One column for a dump: the character when it has a one-column form, else '.'.
std::string DumpCharacter(std::uint8_t code);

// The placeholder for a code with no character: "⟨E4⟩".
std::string Placeholder(std::uint8_t code);

// Appends the UTF-8 form of `codePoint` to `text`.
void AppendUtf8(std::string& text, char32_t codePoint);

}  // namespace tapirex::contents
