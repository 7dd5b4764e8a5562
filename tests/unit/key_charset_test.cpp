// UTF-8 reading and the code page 437 bytes of characters.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <optional>
#include <string_view>

#include "console/key_charset.h"

namespace halvm {
namespace {

// The rows pin both directions of the mapping: ASCII codes come back unchanged, and look-alikes
// stay apart, so U'ß' gives 0xE1 while U'β' gives no byte.
TEST(KeyCharset, Cp437BytesOfKnownCharacters) {
    struct Case {
        char32_t code;
        int byte;  // -1: not in code page 437
    };
    // Two characters from each row of sixteen of the upper half, and some
    // that are not there at all.
    const Case cases[] = {
        {U'Ç', 0x80}, {U'Å', 0x8F}, {U'É', 0x90}, {U'ƒ', 0x9F},
        {U'á', 0xA0}, {U'»', 0xAF}, {U'░', 0xB0}, {U'▒', 0xB1},
        {U'┐', 0xBF}, {U'└', 0xC0}, {U'╧', 0xCF}, {U'╨', 0xD0},
        {U'▀', 0xDF}, {U'α', 0xE0}, {U'ß', 0xE1}, {U'∩', 0xEF},
        {U'≡', 0xF0}, {U'■', 0xFE}, {0x00A0, 0xFF},
        {U'A', 'A'},  {0x7F, 0x7F},
        {U'€', -1},   {U'☺', -1},   {U'←', -1},   {U'β', -1},
        {0x1F600, -1}, {0x10FFFF, -1},
    };
    for (const Case& c : cases) {
        const std::optional<std::uint8_t> byte = cp437_byte(c.code);
        // An absent byte becomes -1, which no real byte (0 to 255) can equal, so one int column
        // covers both outcomes.
        EXPECT_EQ(byte ? int(*byte) : -1, c.byte) << "U+" << std::hex << std::uint32_t(c.code);
    }
}

// Sweeps every code from 0x80 up and counts hits per byte; a count of exactly 1 rules out both a
// byte with no character and two characters sharing one.
TEST(KeyCharset, EveryUpperByteHasExactlyOneCharacter) {
    std::array<int, 256> found{};
    for (char32_t code = 0x80; code <= 0x10FFFF; ++code) {
        if (const auto byte = cp437_byte(code)) {
            // The counts below 0x80 are never looked at, so a non-ASCII character mapped to an
            // ASCII byte has to be caught here.
            ASSERT_GE(*byte, 0x80) << "U+" << std::hex << std::uint32_t(code);
            ++found[*byte];
        }
    }
    // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and never end the loop.
    for (int b = 0x80; b <= 0xFF; ++b) EXPECT_EQ(found[b], 1) << "byte " << b;
}

TEST(KeyCharset, Utf8Scan) {
    struct Case {
        std::string_view bytes;
        Utf8Status status;
        std::size_t length;
        char32_t code;
    };
    // Valid rows sit at the edges of each length. Invalid ones lie just past them: E0 9F BF would
    // be 0x7FF, which fits in two bytes, and F4 90 80 80 would be 0x110000. An invalid start has
    // length 1, so scanning can resume at the next byte; an incomplete one counts the bytes
    // present.
    const Case cases[] = {
        {"A",                    Utf8Status::complete,    1, U'A'},
        {"\xc2\x80",             Utf8Status::complete,    2, 0x80},
        {"\xdf\xbf",             Utf8Status::complete,    2, 0x7FF},
        {"\xe0\xa0\x80",         Utf8Status::complete,    3, 0x800},
        {"\xef\xbf\xbf",         Utf8Status::complete,    3, 0xFFFF},
        {"\xed\x9f\xbf",         Utf8Status::complete,    3, 0xD7FF},
        {"\xf0\x90\x80\x80",     Utf8Status::complete,    4, 0x10000},
        {"\xf4\x8f\xbf\xbf",     Utf8Status::complete,    4, 0x10FFFF},
        {"\xf0\x9f\x98\x80",     Utf8Status::complete,    4, 0x1F600},
        {"\xe2\x82",             Utf8Status::incomplete,  2, 0},
        {"\xf0",                 Utf8Status::incomplete,  1, 0},
        {"\x80",                 Utf8Status::invalid,     1, 0},
        {"\xc1\xbf",             Utf8Status::invalid,     1, 0},
        {"\xe0\x9f\xbf",         Utf8Status::invalid,     1, 0},
        {"\xed\xa0\x80",         Utf8Status::invalid,     1, 0},
        {"\xf0\x8f\xbf\xbf",     Utf8Status::invalid,     1, 0},
        {"\xf4\x90\x80\x80",     Utf8Status::invalid,     1, 0},
        {"\xf8\x88\x80\x80\x80", Utf8Status::invalid,     1, 0},
        {"\xe2\x82" "A",         Utf8Status::invalid,     1, 0},
    };
    for (const Case& c : cases) {
        const Utf8Char got = scan_utf8({reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                        c.bytes.size()});
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.length, c.length);
        // The code column is only a filler 0 in the other rows.
        if (c.status == Utf8Status::complete) {
            EXPECT_EQ(std::uint32_t(got.code), std::uint32_t(c.code));
        }
    }
}

}  // namespace
}  // namespace halvm
