#pragma once
// The strings one terminal is known to send for keys, beside the built-in
// forms: those its terminfo entry names (terminfo.h), and its program's own
// (key_forms.h). Gathered once at start; the decoder looks here first, so a
// string here wins over a built-in form that reads the same bytes as
// another key, or as no key. Fixed size: nothing is allocated, then or while
// keys are read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/pc_keys.h"

namespace halvm {

// A string longer than this is not kept: with the ESC before it that says
// Alt, it still fits in one key's bytes (key_decoder.h's kMaxKeyBytes).
inline constexpr std::size_t kMaxKeyStringBytes = 31;

// One string and the PC key it stands for, with the modifiers it implies.
struct KeyString {
    std::uint16_t at = 0;  // where its bytes start in the pool
    std::uint8_t length = 0;
    PcKey key = PcKey::f1;
    std::uint8_t bits = 0;
};

class KeyStrings {
public:
    // Room for every key string of the largest entries (xterm's lists about
    // 140); what does not fit is left to the built-in forms.
    static constexpr std::size_t kMaxStrings = 192;
    static constexpr std::size_t kMaxBytes = 2048;

    // Keeps `bytes` as `key` with `bits`. Kept are only strings of ESC and
    // at least one more byte that is not ESC (the decoder reads ESC before
    // a string as Alt with its key) and of at most kMaxKeyStringBytes, and
    // only while there is room. A string kept twice is the first one's key
    // (match() finds that one). True when kept.
    bool add(std::span<const std::uint8_t> bytes, PcKey key, std::uint8_t bits);

    std::size_t size() const { return count_; }
    std::span<const KeyString> strings() const { return {strings_.data(), count_}; }
    std::span<const std::uint8_t> bytes_of(const KeyString& s) const { return {pool_.data() + s.at, s.length}; }

    // Where the bytes read so far stand against the strings.
    struct Match {
        const KeyString* longest = nullptr;  // the longest string the bytes begin with, the first kept of those
        bool longer = false;                 // the bytes are the start of a longer string
    };
    Match match(std::span<const std::uint8_t> bytes) const;

private:
    std::array<KeyString, kMaxStrings> strings_{};
    std::size_t count_ = 0;
    std::array<std::uint8_t, kMaxBytes> pool_{};
    std::size_t used_ = 0;
};

}  // namespace halvm
