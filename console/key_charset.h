#pragma once
// Characters of more than one byte: reading UTF-8, and the byte a character
// has in code page 437, the PC's character set.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace halvm {

enum class Utf8Status {
    complete,    // `code` is the character; `length` bytes make it up
    incomplete,  // a well-formed start, but the bytes run out
    invalid,     // the first byte starts no character
};

struct Utf8Char {
    Utf8Status status = Utf8Status::invalid;
    std::size_t length = 1;
    char32_t code = 0;
};

// Reads one character from the front of `bytes` (not empty). Overlong
// forms, surrogates and code points beyond U+10FFFF are invalid.
Utf8Char scan_utf8(std::span<const std::uint8_t> bytes);

// The byte of `code` in code page 437, if it has one. ASCII maps to itself.
// The glyphs the PC shows for control codes (smileys, arrows) are not
// mapped: those bytes are what Ctrl keys and Esc send.
std::optional<std::uint8_t> cp437_byte(char32_t code);

}  // namespace halvm
