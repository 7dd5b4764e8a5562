#pragma once
// The promise of a set of key strings, for the fuzz targets: each string
// kept is ESC and more (never ESC ESC), and reads whole as its key (the
// first one kept with its bytes), and with an ESC before it as Alt with
// that key; where that key has no PC code, as the built-in forms read the
// same bytes if they read a key of them all.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "console/pc_keys.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/key_strings.h"
#include "tests/fuzz/fuzz_check.h"

// What `bytes` must read as, where the strings name them `key` with `bits`.
inline halvm::KeyText expected_text(std::span<const std::uint8_t> bytes, halvm::PcKey key, std::uint8_t bits) {
    const halvm::KeyText named = halvm::pc_key_text(key, bits);
    if (!named.empty()) return named;
    const halvm::Decoded forms = halvm::decode_key(bytes, true);
    return forms.status == halvm::DecodeStatus::key && forms.consumed == bytes.size() ? forms.key : named;
}

inline void check_key_strings(const halvm::KeyStrings& strings) {
    const halvm::DecoderOptions options{false, halvm::TerminalFamily::other, &strings};
    for (const halvm::KeyString& s : strings.strings()) {
        const std::span<const std::uint8_t> bytes = strings.bytes_of(s);
        FUZZ_CHECK(bytes.size() >= 2 && bytes.size() <= halvm::kMaxKeyStringBytes);
        FUZZ_CHECK(bytes[0] == 0x1B && bytes[1] != 0x1B);
        const halvm::KeyString* first = &s;
        for (const halvm::KeyString& t : strings.strings())
            if (std::ranges::equal(strings.bytes_of(t), bytes)) {
                first = &t;
                break;
            }
        const halvm::Decoded d = halvm::decode_key(bytes, true, options);
        FUZZ_CHECK(d.consumed == bytes.size());
        FUZZ_CHECK(d.key == expected_text(bytes, first->key, first->bits));
        std::array<std::uint8_t, halvm::kMaxKeyBytes> alt{0x1B};
        std::copy(bytes.begin(), bytes.end(), alt.begin() + 1);
        const std::span<const std::uint8_t> with_alt(alt.data(), 1 + bytes.size());
        const halvm::Decoded a = halvm::decode_key(with_alt, true, options);
        FUZZ_CHECK(a.consumed == with_alt.size());
        FUZZ_CHECK(a.key == expected_text(with_alt, first->key, first->bits | halvm::modifier::alt));
    }
}
