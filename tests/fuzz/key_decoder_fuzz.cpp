// libFuzzer target: decodes the input key after key, as the keyboard does,
// and stops at the first broken promise of the decoder; with key strings
// such as a terminfo entry gives (taken from the input) or without.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "console/terminal/key_decoder.h"
#include "console/terminal/key_strings.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/key_strings_check.h"

namespace {

using halvm::Decoded;
using halvm::DecodeStatus;
using halvm::DecoderOptions;
using halvm::kMaxKeyBytes;

// The extended codes a key text may hold, written out on their own so that
// a slip in the decoder's tables shows.
constexpr auto kListedCodes = [] {
    std::array<bool, 256> listed{};
    const std::array<std::array<int, 2>, 13> ranges = {{
        {3, 3},     {15, 25},   {30, 38},   {44, 50},   {59, 68},
        {71, 73},   {75, 75},   {77, 77},   {79, 83},   {84, 113},
        {114, 114}, {115, 119}, {120, 140},
    }};
    for (const auto& r : ranges)
        for (int code = r[0]; code <= r[1]; ++code) listed[static_cast<std::size_t>(code)] = true;
    return listed;
}();

bool same(const Decoded& a, const Decoded& b) {
    return a.status == b.status && a.key == b.key && a.consumed == b.consumed &&
           a.runs_on == b.runs_on;
}

void check_result(const Decoded& d, std::size_t available) {
    FUZZ_CHECK(d.status != DecodeStatus::need_more);
    FUZZ_CHECK(d.consumed > 0);
    FUZZ_CHECK(d.consumed <= available);
    FUZZ_CHECK(d.consumed <= kMaxKeyBytes);
    if (d.status == DecodeStatus::dropped) FUZZ_CHECK(d.key.empty());
    if (d.status == DecodeStatus::key) {
        FUZZ_CHECK(d.key.size() == 1 || d.key.size() == 2);
        if (d.key.size() == 2) {
            FUZZ_CHECK(d.key[0] == 0);
            FUZZ_CHECK(kListedCodes[d.key[1]]);
        }
    }
    if (d.runs_on) {
        FUZZ_CHECK(d.status == DecodeStatus::dropped);
        FUZZ_CHECK(d.consumed == kMaxKeyBytes);
    }
}

// One key from the front of `bytes`, asked for as the keyboard asks: after
// each byte, with at_end once the bytes run out. need_more then: the start
// of a key, kept for its rest. `looked` is how many bytes were read.
Decoded feed(std::span<const std::uint8_t> bytes, const DecoderOptions& options, std::size_t& looked) {
    for (std::size_t n = 1;; ++n) {
        const bool at_end = n == bytes.size();
        const Decoded d = halvm::decode_key(bytes.first(n), at_end, options);
        looked = n;
        if (d.status != DecodeStatus::need_more) {
            // Decided with the bytes it had: never counts a byte not read.
            FUZZ_CHECK(d.consumed <= n);
            return d;
        }
        FUZZ_CHECK(n < kMaxKeyBytes);
        if (at_end) return d;
    }
}

// Only an ESC or a UTF-8 lead byte promises more.
void check_kept(std::span<const std::uint8_t> bytes, const DecoderOptions& options) {
    FUZZ_CHECK(bytes.size() < kMaxKeyBytes);
    FUZZ_CHECK(bytes[0] == 0x1B || (options.utf8 && bytes[0] >= 0xC2 && bytes[0] <= 0xF4));
}

// Cut before its end, with nothing more there, a key is either kept whole
// or a key of exactly the bytes there (ESC, ESC O, ESC ESC).
void check_cuts(std::span<const std::uint8_t> key, const DecoderOptions& options) {
    for (std::size_t n = 1; n < key.size(); ++n) {
        const Decoded cut = halvm::decode_key(key.first(n), true, options);
        FUZZ_CHECK(cut.status == DecodeStatus::need_more || cut.consumed == n);
    }
}

// Key strings from the front of `rest`, taken off it: a count (at most 8),
// then for each a byte for its key and modifiers, a length and the bytes
// after its ESC. They keep their promise (key_strings_check.h).
void take_strings(std::span<const std::uint8_t>& rest, halvm::KeyStrings& strings) {
    if (rest.empty()) return;
    std::size_t count = rest[0] % 9;
    rest = rest.subspan(1);
    constexpr int kKeys = static_cast<int>(halvm::PcKey::print_screen) + 1;
    for (; count > 0 && rest.size() >= 2; --count) {
        const auto key = static_cast<halvm::PcKey>(rest[0] % kKeys);
        const auto bits = static_cast<std::uint8_t>(rest[0] >> 4);
        const std::size_t length = std::min<std::size_t>(rest[1] % 12, rest.size() - 2);
        std::array<std::uint8_t, 13> bytes{0x1B};
        for (std::size_t i = 0; i < length; ++i) bytes[1 + i] = rest[2 + i];
        strings.add({bytes.data(), 1 + length}, key, bits);
        rest = rest.subspan(2 + length);
    }
    check_key_strings(strings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte picks the options: the locale, the terminal whose own
    // forms are read, and whether key strings come next.
    constexpr std::uint8_t kFamilies = static_cast<std::uint8_t>(halvm::TerminalFamily::screen) + 1;
    DecoderOptions options{(data[0] & 1) != 0,
                           static_cast<halvm::TerminalFamily>(((data[0] >> 1) & 0x3F) % kFamilies)};
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    halvm::KeyStrings strings;
    if ((data[0] & 0x80) != 0) {
        take_strings(rest, strings);
        options.strings = &strings;
    }

    while (!rest.empty()) {
        std::size_t looked = 0;
        const Decoded fed = feed(rest, options, looked);
        if (fed.status == DecodeStatus::need_more) {
            check_kept(rest, options);
            break;
        }
        check_result(fed, rest.size());
        check_cuts(rest.first(fed.consumed), options);

        // Handed all the bytes at once, the decoder comes to the same key.
        const Decoded whole = halvm::decode_key(rest, true, options);
        FUZZ_CHECK(same(whole, fed));

        // One key: its own bytes alone make the same key, unless it took the
        // byte after it to see where it ends; alone, it is then kept.
        const Decoded alone = halvm::decode_key(rest.first(fed.consumed), true, options);
        FUZZ_CHECK(same(alone, fed) || (looked > fed.consumed && alone.status == DecodeStatus::need_more));

        rest = rest.subspan(fed.consumed);
        if (fed.runs_on) {
            // What the keyboard drops after an overlong sequence.
            while (!rest.empty()) {
                const halvm::TailByte where = halvm::overlong_tail_byte(rest[0]);
                if (where == halvm::TailByte::outside) break;
                rest = rest.subspan(1);
                if (where == halvm::TailByte::last) break;
            }
        }
    }
    return 0;
}
