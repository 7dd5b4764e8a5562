#include "console/key_charset.h"

#include <algorithm>
#include <array>

namespace halvm {

namespace {

// Code page 437's upper half, bytes 0x80 to 0xFF in order.
constexpr std::array<char16_t, 128> kCp437Upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

struct Cp437Entry {
    char16_t code;
    std::uint8_t byte;
};

// The same table sorted by code point, for a binary search.
constexpr auto kCp437ByCode = [] {
    std::array<Cp437Entry, 128> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = {kCp437Upper[i], static_cast<std::uint8_t>(0x80 + i)};
    std::sort(entries.begin(), entries.end(),
              [](const Cp437Entry& a, const Cp437Entry& b) { return a.code < b.code; });
    return entries;
}();

constexpr bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

Utf8Char scan_utf8(std::span<const std::uint8_t> bytes) {
    const std::uint8_t lead = bytes[0];
    if (lead < 0x80) return {Utf8Status::complete, 1, lead};
    // C0 and C1 only start overlong forms; F5 and up go beyond U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4) return {};

    const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) return {Utf8Status::incomplete, bytes.size(), 0};
        const std::uint8_t b = bytes[i];
        if (!is_continuation(b)) return {};
        // The second byte also rules out overlong forms, surrogates and
        // code points beyond U+10FFFF.
        if (i == 1) {
            if ((lead == 0xE0 && b < 0xA0) || (lead == 0xED && b > 0x9F) ||
                (lead == 0xF0 && b < 0x90) || (lead == 0xF4 && b > 0x8F))
                return {};
        }
        code = (code << 6) | (b & 0x3F);
    }
    return {Utf8Status::complete, length, code};
}

std::optional<std::uint8_t> cp437_byte(char32_t code) {
    if (code < 0x80) return static_cast<std::uint8_t>(code);
    if (code > 0xFFFF) return std::nullopt;
    const auto it = std::lower_bound(
        kCp437ByCode.begin(), kCp437ByCode.end(), code,
        [](const Cp437Entry& e, char32_t c) { return e.code < c; });
    if (it == kCp437ByCode.end() || it->code != code) return std::nullopt;
    return it->byte;
}

}  // namespace halvm
