#pragma once
// The promise of a set of key strings, for the fuzz targets: each string
// kept is ESC and more (never ESC ESC), and reads whole as its key (the
// first one kept with its bytes), and with an ESC before it as Alt with
// that key.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "console/pc_keys.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/key_strings.h"
#include "tests/fuzz/fuzz_check.h"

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
        FUZZ_CHECK(d.key == halvm::pc_key_text(first->key, first->bits));
        std::array<std::uint8_t, halvm::kMaxKeyBytes> alt{0x1B};
        std::copy(bytes.begin(), bytes.end(), alt.begin() + 1);
        const halvm::Decoded a = halvm::decode_key({alt.data(), 1 + bytes.size()}, true, options);
        FUZZ_CHECK(a.consumed == 1 + bytes.size());
        FUZZ_CHECK(a.key == halvm::pc_key_text(first->key, first->bits | halvm::modifier::alt));
    }
}
